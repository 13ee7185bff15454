/*
 * Keeps the description of one piece of a curve in two forms: plain members for the ends, sides
 * and bias, and edges of the dependency graph for the curves it refers to. The members change
 * through store, which records the old value for undo, whereas the edges are written by attach and
 * read by lookup under a role name, and exist only when the name belongs to a DCGroup.
 * initFromData fills both forms from a curve segment. namesForCurve walks the same edges the other
 * way, from a curve to the names that mention it. Undo exchanges the members as one block and
 * leaves the edges to the graph.
 */
#include "AddIns/CommonModel/Fills/SegmentName.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/DesignCapture/Graph/DCSequentialOperator.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epCommonModel {

// Supplies the byte offsets that registerType needs for its member descriptions. Each function
// bears the name of its member, so a mismatch between name and offset is easy to spot at the call.
struct SegmentNameAccess {
#define SN_OFFSET(m) \
    static int64_t m() { return CM_MEMBER_OFFSET(SegmentName, m_f.m); }
    SN_OFFSET(m_Isect0Ct)
    SN_OFFSET(m_Isect0Idx)
    SN_OFFSET(m_gotISectCurve0)
    SN_OFFSET(m_percentParam0)
    SN_OFFSET(m_p0)
    SN_OFFSET(m_alongCurve0)
    SN_OFFSET(m_bCurveTan0)
    SN_OFFSET(m_Isect1Ct)
    SN_OFFSET(m_Isect1Idx)
    SN_OFFSET(m_gotISectCurve1)
    SN_OFFSET(m_percentParam1)
    SN_OFFSET(m_p1)
    SN_OFFSET(m_alongCurve1)
    SN_OFFSET(m_bCurveTan1)
    SN_OFFSET(m_valid)
    SN_OFFSET(m_positiveSide)
    SN_OFFSET(m_param)
    SN_OFFSET(m_point)
#undef SN_OFFSET
};

// The eighteen members, exchanged as one block by undo.
#define SN_MEMBERS(X)                                                                                     \
    X(m_Isect0Ct) X(m_Isect0Idx) X(m_gotISectCurve0) X(m_percentParam0) X(m_p0) X(m_alongCurve0)        \
        X(m_bCurveTan0) X(m_Isect1Ct) X(m_Isect1Idx) X(m_gotISectCurve1) X(m_percentParam1) X(m_p1)    \
            X(m_alongCurve1) X(m_bCurveTan1) X(m_valid) X(m_positiveSide) X(m_param) X(m_point)

// Holds one full set of the members. Because swapWith exchanges instead of copying, the same state
// serves undo and then redo: after the first swap it holds the values just replaced.
class SegmentName::SegmentNameTxnState
    : public CMTxnState<SegmentName::SegmentNameTxnState, SegmentName, Geometry::GeometryTxnState> {
public:
    // Copies the members only; which curves the name refers to is not part of this state.
    void take(const SegmentName& n) { m_f = n.m_f; }
    void swapWith(SegmentName& n)
    {
        bool changed = false;
// The test uses !=, so a NaN in a double member counts as changed even against itself.
#define SN_DIFFERS(m) changed = changed || m_f.m != n.m_f.m;
        // The swap moves the whole block, but this comparison sees only what SN_MEMBERS lists. A
        // new member missing from that list would still be restored, yet a change in it alone
        // would raise no notification.
        SN_MEMBERS(SN_DIFFERS)
#undef SN_DIFFERS
        std::swap(m_f, n.m_f);
        // Comes after the swap, so that whoever reacts to the notification reads the restored
        // values. Equal states notify nobody.
        if (changed)
            n.txnModify();
    }

private:
    SegmentNameFields m_f;
};

// Null for a null entity, for one without a membership and for one whose group is not a DCGroup,
// so callers need just one test.
epDC::DCGroup* fillGroupOf(const epKernel::Entity* e)
{
    return e ? dynamic_cast<epDC::DCGroup*>(e->getMembership()) : nullptr;
}

namespace {

// Lets the dump print 0 for a curve that is not set.
uint64_t idOrZero(const epKernel::Entity* e)
{
    return e ? e->getId() : 0;
}

}  // namespace

SegmentName::SegmentName()
{
    defineTxnStateCreator(&SegmentNameTxnState::create);
    // The temporary reference is gone at the end of this statement, so the shader lives on only
    // through the hold that the name itself takes.
    setShader(kr::Reference<Shader>(new Shader()).get());
}

SegmentName::SegmentName(epKernel::IPFContext& context) : Geometry(context)
{
    // The constructors do not delegate to each other, so both steps are repeated here; a name
    // built from a context would otherwise lack its undo state and shader.
    defineTxnStateCreator(&SegmentNameTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

SegmentName::~SegmentName() = default;

// Describes the members under three schema numbers. The first hands fourteen values to setters,
// the second describes the same fourteen by offset, and the third adds the four intersection
// counts and indexes, which makes the eighteen of SN_MEMBERS. The curves do not appear, since they
// are edges and not members.
bool SegmentName::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<SegmentName, true>(addIn, CMType::SegmentName))
        return false;
    using A = SegmentNameAccess;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<SegmentName>(1, 2, false);
    // These values arrive through the setters and so pass through store, unlike those of the later
    // schemas, which are described by their place in the object.
    cmAddObsoleteMember<bool, SegmentName>(*r1, addIn, "m_gotISectCurve0", "Bool", &SegmentName::set0ISect);
    cmAddObsoleteMember<double, SegmentName>(*r1, addIn, "m_percentParam0", "Double", &SegmentName::set0Param);
    cmAddObsoleteMember<krLinear::Point, SegmentName>(*r1, addIn, "m_p0", "LPoint", &SegmentName::set0Point);
    cmAddObsoleteMember<bool, SegmentName>(*r1, addIn, "m_alongCurve0", "Bool", &SegmentName::set0Along);
    cmAddObsoleteMember<int, SegmentName>(*r1, addIn, "m_bCurveTan0", "Int", &SegmentName::set0CurveTan);
    cmAddObsoleteMember<bool, SegmentName>(*r1, addIn, "m_gotISectCurve1", "Bool", &SegmentName::set1ISect);
    cmAddObsoleteMember<double, SegmentName>(*r1, addIn, "m_percentParam1", "Double", &SegmentName::set1Param);
    cmAddObsoleteMember<krLinear::Point, SegmentName>(*r1, addIn, "m_p1", "LPoint", &SegmentName::set1Point);
    cmAddObsoleteMember<bool, SegmentName>(*r1, addIn, "m_alongCurve1", "Bool", &SegmentName::set1Along);
    cmAddObsoleteMember<int, SegmentName>(*r1, addIn, "m_bCurveTan1", "Int", &SegmentName::set1CurveTan);
    cmAddObsoleteMember<bool, SegmentName>(*r1, addIn, "m_valid", "Bool", &SegmentName::setValid);
    cmAddObsoleteMember<bool, SegmentName>(*r1, addIn, "m_positiveSide", "Bool", &SegmentName::setCurveSide);
    cmAddObsoleteMember<double, SegmentName>(*r1, addIn, "m_param", "Double", &SegmentName::setBiasParam);
    cmAddObsoleteMember<krLinear::Point, SegmentName>(*r1, addIn, "m_point", "LPoint", &SegmentName::setBiasPoint);
    kr::Reference<epKernel::MemberDescHelper> r2 = cmSchema<SegmentName>(2, 4, true);
    // An offset carries no type, so the compiler cannot check the quoted type against the member.
    // Changing a member's type means changing its description too.
    r2->addExplicitMemDesc("m_gotISectCurve0", "Bool", A::m_gotISectCurve0(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_percentParam0", "Double", A::m_percentParam0(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_p0", "LPoint", A::m_p0(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_alongCurve0", "Bool", A::m_alongCurve0(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_bCurveTan0", "Int", A::m_bCurveTan0(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_gotISectCurve1", "Bool", A::m_gotISectCurve1(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_percentParam1", "Double", A::m_percentParam1(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_p1", "LPoint", A::m_p1(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_alongCurve1", "Bool", A::m_alongCurve1(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_bCurveTan1", "Int", A::m_bCurveTan1(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_valid", "Bool", A::m_valid(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_positiveSide", "Bool", A::m_positiveSide(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_param", "Double", A::m_param(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_point", "LPoint", A::m_point(), -1, kCMStoredFlags);
    kr::Reference<epKernel::MemberDescHelper> r3 = cmSchema<SegmentName>(3, 7, true, false);
    // The two earlier schemas do not mention these four, so data described by those alone brings
    // no counts or indexes with it.
    r3->addExplicitMemDesc("m_Isect0Ct", "Int", A::m_Isect0Ct(), -1, kCMStoredFlags);
    r3->addExplicitMemDesc("m_Isect0Idx", "Int", A::m_Isect0Idx(), -1, kCMStoredFlags);
    r3->addExplicitMemDesc("m_Isect1Ct", "Int", A::m_Isect1Ct(), -1, kCMStoredFlags);
    r3->addExplicitMemDesc("m_Isect1Idx", "Int", A::m_Isect1Idx(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(SegmentName, Geometry::type())
CM_DEFINE_CREATE_ENTITY(SegmentName)
CM_DEFINE_CLONE(SegmentName)

kr::Reference<SegmentName> SegmentName::create(epKernel::Group* group, int flags)
{
    return cmCreate<SegmentName>(group, flags);
}

// Null for a null entity as well as for one of another type.
SegmentName* SegmentName::getAsSegmentName(epKernel::Entity* entity)
{
    return dynamic_cast<SegmentName*>(entity);
}

// Common path of all the setters. The change notice is sent only when cmSetRecorded returns true,
// and assigning to m_f directly would skip both the recording and the notice.
template <class T>
void SegmentName::store(T& member, const T& value)
{
    // Equality is spelled as !(a != b), so a member type needs only operator!=. A NaN never
    // compares equal here, so storing it again counts as a change.
    if (cmSetRecorded(*this, member, value, [](const T& a, const T& b) { return !(a != b); }))
        modified(eValue);
}

// Each setter touches a single member and adjusts no other: set0Param does not move the point of
// end 0, nor does set0Point alter its fraction. Callers have to keep the two in step.
void SegmentName::set0ISect(bool on) { store(m_f.m_gotISectCurve0, on); }
void SegmentName::set0IsectCt(int n) { store(m_f.m_Isect0Ct, n); }
void SegmentName::set0IsectIdx(int i) { store(m_f.m_Isect0Idx, i); }
void SegmentName::set0Param(double f) { store(m_f.m_percentParam0, f); }
void SegmentName::set0Point(const krLinear::Point& p) { store(m_f.m_p0, p); }
void SegmentName::set0Along(bool on) { store(m_f.m_alongCurve0, on); }
void SegmentName::set0CurveTan(int sign) { store(m_f.m_bCurveTan0, sign); }
void SegmentName::set1ISect(bool on) { store(m_f.m_gotISectCurve1, on); }
void SegmentName::set1IsectCt(int n) { store(m_f.m_Isect1Ct, n); }
void SegmentName::set1IsectIdx(int i) { store(m_f.m_Isect1Idx, i); }
void SegmentName::set1Param(double f) { store(m_f.m_percentParam1, f); }
void SegmentName::set1Point(const krLinear::Point& p) { store(m_f.m_p1, p); }
void SegmentName::set1Along(bool on) { store(m_f.m_alongCurve1, on); }
void SegmentName::set1CurveTan(int sign) { store(m_f.m_bCurveTan1, sign); }
void SegmentName::setCurveSide(bool positive) { store(m_f.m_positiveSide, positive); }
void SegmentName::setBiasParam(double f) { store(m_f.m_param, f); }
void SegmentName::setBiasPoint(const krLinear::Point& p) { store(m_f.m_point, p); }
void SegmentName::setValid(bool on) { store(m_f.m_valid, on); }

// End 0 need not be the lower one. With fractions 0.8 and 0.3 the lower end is end 1, so m_p1 is
// returned. The result refers to the member itself and follows later changes.
const krLinear::Point& SegmentName::getMinParamPoint() const
{
    return m_f.m_percentParam0 > m_f.m_percentParam1 ? m_f.m_p1 : m_f.m_p0;
}

const krLinear::Point& SegmentName::getMaxParamPoint() const
{
    // With equal fractions this gives m_p1 while getMinParamPoint gives m_p0, so the two calls
    // together still yield both ends.
    return m_f.m_percentParam1 < m_f.m_percentParam0 ? m_f.m_p0 : m_f.m_p1;
}

// Makes `entity` the one predecessor of this name under the given role.
void SegmentName::attach(const krString::ConstantCString& role, epKernel::Entity* entity)
{
    // Undo and redo restore the edges themselves.
    if (epKernel::TxnHelper::instance().isUndoingRedoing() || epKernel::TxnHelper::instance().isUndoneRedone())
        return;
    epDC::DCGroup* group = fillGroupOf(this);
    // Returns before anything is erased, so passing null leaves the existing edge in place and
    // does not clear the role.
    if (!group || !entity)
        return;
    const epDC::Role r(role, 0, true);
    // The old edge has to go first: lookup stops at the first edge with the role, so a leftover
    // one could hide the new curve.
    group->erasePredecessorByRole(this, r);
    group->addDependencyByRole(this, r, entity);
}

// Finds the entity behind a role, or null if the name has no DCGroup, is not in its graph, has no
// such edge, or the edge's entity cannot be found.
epKernel::Entity* SegmentName::lookup(const krString::ConstantCString& role) const
{
    epDC::DCGroup* group = fillGroupOf(this);
    if (!group || !group->hasNodeInfo(this))
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(this, begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e) {
        if (e->first.getName() != role)
            continue;
        // An edge that carries the group's own identifier does not name the entity directly; the
        // group is then asked what stands behind it for this role.
        epKernel::Entity* found = e->second == group->getId()
                                      ? group->resolveGroupEntityPred(epDC::Role(role, 0, true))
                                      : group->getEntity(epKernel::EntityKey(e->second));
        // The first edge with the role settles the answer; later ones are not tried even if this
        // one leads nowhere.
        if (!found)
            return nullptr;
        epDC::DCNodeInfo* node = group->getInfo(found);
        if (node && node->isXGroupHolder())
            if (epDC::DCXGroupHolder* holder = epDC::DCXGroupHolder::getAsDCXGroupHolder(found))
                return holder->get();
        return found;
    }
    return nullptr;
}

void SegmentName::setBaseCurve(epKernel::Entity* curve) { attach(names::roleBaseCurve, curve); }
void SegmentName::setISect0(epKernel::Entity* curve) { attach(names::roleISect0, curve); }
void SegmentName::setISect1(epKernel::Entity* curve) { attach(names::roleISect1, curve); }
void SegmentName::setResolvedName(SegmentName* name) { attach(names::roleLastResolvedName, name); }
epKernel::Entity* SegmentName::getBaseCurve() const { return lookup(names::roleBaseCurve); }
epKernel::Entity* SegmentName::getISect0() const { return lookup(names::roleISect0); }
epKernel::Entity* SegmentName::getISect1() const { return lookup(names::roleISect1); }

SegmentName* SegmentName::getResolvedName() const
{
    return getAsSegmentName(lookup(names::roleLastResolvedName));
}

// Returns the existing twin if there is one, so repeated calls do not pile up names.
SegmentName* SegmentName::findOrCreateResolvedName()
{
    if (SegmentName* known = getResolvedName())
        return known;
    kr::Reference<SegmentName> made = create(getMembership(), 6);
    if (made.isNull())
        return nullptr;
    // This edge is what lets the next call find the twin. attach adds none during undo or redo, or
    // when this name is outside a DCGroup.
    setResolvedName(made.get());
    // The local reference ends here, so the caller gets a pointer without ownership and relies on
    // others to keep the twin alive.
    return made.get();
}

namespace {

// Follows the edges leaving the curve and returns how many names were collected. The results are
// copied into a vector, so callers can change edges afterwards without disturbing this walk.
int namesForCurve(epKernel::Entity* curve, kr::vector<SegmentName*>& out, bool baseOnly)
{
    // Cleared before the early returns, so a failed call leaves an empty list and not the previous
    // curve's names.
    out.clear();
    if (!curve || !curve->getMembership())
        return 0;
    epDC::DCGroup* group = fillGroupOf(curve);
    if (!group)
        return 0;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getSuccessorIterators(curve, begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e) {
        const krString::ConstantCString& role = e->first.getName();
        // Edges that link a name to its resolved twin are passed over in either mode. Each edge
        // counts by itself: a name with this curve at both ends, as ISect0 and ISect1, is listed
        // twice when baseOnly is false.
        const bool wanted = role == names::roleBaseCurve ||
                            (!baseOnly && (role == names::roleISect0 || role == names::roleISect1));
        if (!wanted)
            continue;
        if (SegmentName* name = SegmentName::getAsSegmentName(group->getEntity(epKernel::EntityKey(e->second))))
            out.push_back(name);
    }
    return out.size();
}

}  // namespace

int SegmentName::getAllNamesForCurve(epKernel::Entity* curve, kr::vector<SegmentName*>& out)
{
    return namesForCurve(curve, out, false);
}

int SegmentName::getBaseNamesForCurve(epKernel::Entity* curve, kr::vector<SegmentName*>& out)
{
    return namesForCurve(curve, out, true);
}

// Sets the base curve, both fractions and the intersecting curves that are present. Points, flags,
// counts and the bias are left as they are, for the caller to set.
void SegmentName::initFromData(CurveSegmentData* data)
{
    NurbsCurve* base = data ? data->getBaseCurve() : nullptr;
    if (!base)
        return;
    ParametricDomain domain;
    base->getDomain(domain);
    const double span = domain.max() - domain.min();
    // Written as a negation so that a NaN span is refused along with zero and negative ones. It
    // stands before the first change, so a refused curve leaves the name untouched.
    if (!(span > 0))
        return;
    setBaseCurve(base);
    // On a domain from 2 to 6 the span is 4, so a piece from 3 to 5 is stored as 0.25 and 0.75.
    // Fractions outside 0 to 1 are not clamped.
    set0Param((data->getParam0() - domain.min()) / span);
    // Without an intersecting curve at this end nothing is written, so a name that is filled again
    // keeps the edge it had.
    if (NurbsCurve* c0 = data->getIntersectCurve0())
        setISect0(c0);
    set1Param((data->getParam1() - domain.min()) / span);
    if (NurbsCurve* c1 = data->getIntersectCurve1())
        setISect1(c1);
}

void SegmentName::debugDump() const
{
    const epKernel::Entity* base = getBaseCurve();
    const epKernel::Entity* c0 = getISect0();
    const epKernel::Entity* c1 = getISect1();
    // Identifiers are narrowed to 32 signed bits before printing: 4294967295 shows as -1, and the
    // upper half of a larger one is lost. Compare with other output accordingly.
    std::printf("segment name %ld %p ---\n", static_cast<long>(static_cast<int32_t>(getId())),
                static_cast<const void*>(this));
    std::printf("   base %ld %p   isec0 %ld %p isec1 %ld %p---\n", static_cast<long>(static_cast<int32_t>(idOrZero(base))),
                static_cast<const void*>(base), static_cast<long>(static_cast<int32_t>(idOrZero(c0))),
                static_cast<const void*>(c0), static_cast<long>(static_cast<int32_t>(idOrZero(c1))),
                static_cast<const void*>(c1));
    std::printf("   isect %d of %d isects with isect0\n", m_f.m_Isect0Idx, m_f.m_Isect0Ct);
    std::printf("   isect %d of %d isects with isect1\n", m_f.m_Isect1Idx, m_f.m_Isect1Ct);
    std::printf("   side %d biasPercentParam %f biasPoint [%f %f %f]\n", int(m_f.m_positiveSide), m_f.m_param, m_f.m_point[0],
                m_f.m_point[1], m_f.m_point[2]);
    std::printf("   gotIsec0 %d pParam0 %f along0 %d curveTan %d p0[%f %f %f]\n", int(m_f.m_gotISectCurve0),
                m_f.m_percentParam0, int(m_f.m_alongCurve0), m_f.m_bCurveTan0, m_f.m_p0[0], m_f.m_p0[1], m_f.m_p0[2]);
    std::printf("   gotIsec1 %d pParam1 %f along1 %d curveTan %d p1[%f %f %f]\n", int(m_f.m_gotISectCurve1),
                m_f.m_percentParam1, int(m_f.m_alongCurve1), m_f.m_bCurveTan1, m_f.m_p1[0], m_f.m_p1[1], m_f.m_p1[2]);
}

void SegmentName::txnDestroy()
{
    Geometry::txnDestroy();
}

// swapWith calls this after undo or redo has put other values in place. The change notice goes out
// only if canDoModification allows it.
void SegmentName::txnModify()
{
    Geometry::txnModify();
    if (canDoModification(true))
        modified(eValue);
}

void SegmentName::deepCopy(epKernel::CloneContext& context)
{
    Geometry::deepCopy(context);
    if (auto* source = dynamic_cast<SegmentName*>(context.getSource())) {
// Copies the members as a block, without store, so no single change is recorded or announced. The
// edges to the curves are not copied here, and a source of another type leaves the members alone.
m_f = source->m_f;
    }
}

}  // namespace epCommonModel
