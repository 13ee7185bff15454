#include "AddIns/CommonModel/Core/Directions.h"

#include <cstdint>
#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"

namespace epCommonModel {

struct DirectionAccess {
    static int64_t vecOffset() { return CM_MEMBER_OFFSET(Direction3d, m_vec); }
    static int64_t pointOffset() { return CM_MEMBER_OFFSET(Direction3d, m_basePt); }
    static int64_t activeOffset() { return CM_MEMBER_OFFSET(Direction3d, m_active); }
    static int64_t posOffset() { return CM_MEMBER_OFFSET(ConstrainedCurvePointInfo, m_pos); }
    static int64_t tanOffset() { return CM_MEMBER_OFFSET(ConstrainedCurvePointInfo, m_tan); }
    static int64_t curOffset() { return CM_MEMBER_OFFSET(ConstrainedCurvePointInfo, m_cur); }
    static void modify(epKernel::TransactedObject* o) { o->txnModify(); }
};

// ---- Direction3d ------------------------------------------------------------------------

class Direction3d::Direction3dTxnState
    : public CMTxnState<Direction3d::Direction3dTxnState, Direction3d, Geometry::GeometryTxnState> {
public:
    void take(const Direction3d& d)
    {
        m_vec = d.m_vec;
        m_basePt = d.m_basePt;
        m_active = d.m_active;
    }
    void swapWith(Direction3d& d)
    {
        const bool moved = d.m_vec != m_vec || d.m_basePt != m_basePt;
        std::swap(m_vec, d.m_vec);
        std::swap(m_basePt, d.m_basePt);
        std::swap(m_active, d.m_active);
        if (moved)
            DirectionAccess::modify(&d);
    }

private:
    krLinear::Vector m_vec;
    krLinear::Point m_basePt;
    bool m_active = false;
};

Direction3d::Direction3d()
{
    defineTxnStateCreator(&Direction3dTxnState::create);
}

Direction3d::Direction3d(const krLinear::Vector& v, const krLinear::Point& p) : m_vec(v), m_basePt(p)
{
    defineTxnStateCreator(&Direction3dTxnState::create);
}

Direction3d::Direction3d(epKernel::IPFContext& context) : Geometry(context)
{
    defineTxnStateCreator(&Direction3dTxnState::create);
}

Direction3d::~Direction3d() = default;

bool Direction3d::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Direction3d, true>(addIn, CMType::Direction3d))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<Direction3d>(1, 2, true);
    cmAddObsoleteMember<krLinear::Point, Direction3d>(*r1, addIn, "m_basePt", "LPoint", &Direction3d::setPoint);
    cmAddObsoleteMember<krLinear::Vector, Direction3d>(*r1, addIn, "m_vec", "LVector", &Direction3d::setVector);
    r1->addExplicitMemDesc("m_active", "Bool", DirectionAccess::activeOffset(), -1, kCMStoredFlags);
    kr::Reference<epKernel::MemberDescHelper> r2 = cmSchema<Direction3d>(2, 4, true, false);
    r2->addExplicitMemDesc("m_basePt", "LPoint", DirectionAccess::pointOffset(), -1, kCMStoredFlags);
    r2->addExplicitMemDesc("m_vec", "LVector", DirectionAccess::vecOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(Direction3d, Geometry::type())

kr::Reference<Direction3d> Direction3d::create(epKernel::Group* group, int flags)
{
    return cmCreate<Direction3d>(group, flags);
}

kr::Reference<Direction3d> Direction3d::create(const krLinear::Vector& v, epKernel::Group* group, int flags)
{
    return cmCreate<Direction3d>(group, flags, v, krLinear::Point(0.0, 0.0, 0.0));
}

kr::Reference<Direction3d> Direction3d::create(const krLinear::Vector& v, const krLinear::Point& p,
                                               epKernel::Group* group, int flags)
{
    return cmCreate<Direction3d>(group, flags, v, p);
}

CM_DEFINE_CREATE_ENTITY(Direction3d)

CM_DEFINE_CLONE(Direction3d)

void Direction3d::setVector(const krLinear::Vector& v)
{
    if (!cmSetRecorded(*this, m_vec, v))
        return;
    modified(eValue);
}

void Direction3d::setPoint(const krLinear::Point& p)
{
    if (!cmSetRecorded(*this, m_basePt, p))
        return;
    modified(eValue);
}

void Direction3d::setActive(bool on)
{
    if (!cmSetRecorded(*this, m_active, on))
        return;
    modified(eAppearance);
}

void Direction3d::mirror(const krLinear::Plane& plane)
{
    krLinear::AffineMatrix m(1.0);
    m.mirror(plane);
    transform(m);
}

void Direction3d::transform(const krLinear::AffineMatrix& m)
{
    setPoint(m_basePt * m);
    // As a vector: the translation row plays no part.
    krLinear::Point tip(m_vec[0], m_vec[1], m_vec[2]);
    const krLinear::Point origin(0.0, 0.0, 0.0);
    setVector((tip * m) - (origin * m));
}

void Direction3d::txnModify()
{
    Geometry::txnModify();
    if (canDoModification(true))
        modified(eValue);
}

void Direction3d::deepCopy(epKernel::CloneContext& context)
{
    Geometry::deepCopy(context);
    if (auto* source = dynamic_cast<Direction3d*>(context.getSource())) {
        m_vec = source->m_vec;
        m_basePt = source->m_basePt;
    }
}

// ---- GeometricOperator ------------------------------------------------------------------

GeometricOperator::GeometricOperator()
{
    defineTxnStateCreator(&GeometricOperatorTxnState::create);
}

GeometricOperator::GeometricOperator(epKernel::IPFContext& context) : ModelOperator(context)
{
    defineTxnStateCreator(&GeometricOperatorTxnState::create);
}

GeometricOperator::GeometricOperator(bool simultaneous) : ModelOperator(simultaneous)
{
    defineTxnStateCreator(&GeometricOperatorTxnState::create);
}

GeometricOperator::GeometricOperator(bool simultaneous, epKernel::IPFContext& context)
    : ModelOperator(simultaneous, context)
{
    defineTxnStateCreator(&GeometricOperatorTxnState::create);
}

GeometricOperator::~GeometricOperator() = default;

bool GeometricOperator::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<GeometricOperator, false>(addIn, CMType::GeometricOperator))
        return false;
    cmSchema<GeometricOperator>(1, 1, true);
    return true;
}

CM_DEFINE_TYPE(GeometricOperator, ModelOperator::type())

// ---- GeometricInfo ----------------------------------------------------------------------

GeometricInfo::GeometricInfo()
{
    defineTxnStateCreator(&GeometricInfoTxnState::create);
}

GeometricInfo::GeometricInfo(epKernel::IPFContext& context) : ModelEntity(context)
{
    defineTxnStateCreator(&GeometricInfoTxnState::create);
}

GeometricInfo::~GeometricInfo() = default;

bool GeometricInfo::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<GeometricInfo, false>(addIn, CMType::GeometricInfo))
        return false;
    cmSchema<GeometricInfo>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(GeometricInfo, ModelEntity::type())

// ---- ConstrainedCurvePointInfo ----------------------------------------------------------

class ConstrainedCurvePointInfo::ConstrainedCurvePointInfoTxnState
    : public CMTxnState<ConstrainedCurvePointInfo::ConstrainedCurvePointInfoTxnState, ConstrainedCurvePointInfo,
                        GeometricInfo::GeometricInfoTxnState> {
public:
    void take(const ConstrainedCurvePointInfo& info)
    {
        m_pos = info.m_pos;
        m_tan = info.m_tan;
        m_cur = info.m_cur;
    }
    void swapWith(ConstrainedCurvePointInfo& info)
    {
        std::swap(m_pos, info.m_pos);
        std::swap(m_tan, info.m_tan);
        std::swap(m_cur, info.m_cur);
    }

private:
    EConstraintType m_pos = eNone;
    EConstraintType m_tan = eNone;
    EConstraintType m_cur = eNone;
};

ConstrainedCurvePointInfo::ConstrainedCurvePointInfo()
{
    defineTxnStateCreator(&ConstrainedCurvePointInfoTxnState::create);
}

ConstrainedCurvePointInfo::ConstrainedCurvePointInfo(epKernel::IPFContext& context) : GeometricInfo(context)
{
    defineTxnStateCreator(&ConstrainedCurvePointInfoTxnState::create);
}

ConstrainedCurvePointInfo::~ConstrainedCurvePointInfo() = default;

bool ConstrainedCurvePointInfo::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<ConstrainedCurvePointInfo, true>(addIn, CMType::ConstrainedCurvePointInfo))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<ConstrainedCurvePointInfo>(1, 2, true);
    r1->addExplicitMemDesc("m_pos", "Int", DirectionAccess::posOffset(), -1, kCMStoredFlags);
    r1->addExplicitMemDesc("m_tan", "Int", DirectionAccess::tanOffset(), -1, kCMStoredFlags);
    r1->addExplicitMemDesc("m_cur", "Int", DirectionAccess::curOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(ConstrainedCurvePointInfo, GeometricInfo::type())

kr::Reference<ConstrainedCurvePointInfo> ConstrainedCurvePointInfo::create(epKernel::Group* group, int flags)
{
    return cmCreate<ConstrainedCurvePointInfo>(group, flags);
}

kr::Reference<ConstrainedCurvePointInfo> ConstrainedCurvePointInfo::create(EConstraintType pos, EConstraintType tan,
                                                                           EConstraintType cur, epKernel::Group* group,
                                                                           int flags)
{
    kr::Reference<ConstrainedCurvePointInfo> made = create(group, flags);
    if (!made.isNull()) {
        made->setPositionConstraint(pos);
        made->setTangentConstraint(tan);
        made->setCurvatureConstraint(cur);
    }
    return made;
}

CM_DEFINE_CREATE_ENTITY(ConstrainedCurvePointInfo)

CM_DEFINE_CLONE(ConstrainedCurvePointInfo)

void ConstrainedCurvePointInfo::setKind(EConstraintType& slot, EConstraintType kind)
{
    cmSetRecorded(*this, slot, kind);
}

void ConstrainedCurvePointInfo::setPositionConstraint(EConstraintType kind)
{
    setKind(m_pos, kind);
}

void ConstrainedCurvePointInfo::setTangentConstraint(EConstraintType kind)
{
    setKind(m_tan, kind);
}

void ConstrainedCurvePointInfo::setCurvatureConstraint(EConstraintType kind)
{
    setKind(m_cur, kind);
}

void ConstrainedCurvePointInfo::deepCopy(epKernel::CloneContext& context)
{
    GeometricInfo::deepCopy(context);
    if (auto* source = dynamic_cast<ConstrainedCurvePointInfo*>(context.getSource())) {
        m_pos = source->m_pos;
        m_tan = source->m_tan;
        m_cur = source->m_cur;
    }
}

}  // namespace epCommonModel
