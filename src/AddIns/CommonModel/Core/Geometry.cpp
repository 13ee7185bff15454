/*
 * Keeps the display flags, shader and point value of drawable entities and carries their changes
 * to listeners, undo and the file. Setters go through cmSetRecorded and stop there or report
 * further, while a transaction state swaps its saved values with the entity's. The shader takes a
 * separate path: setShader ties its change signal to onShaderChanged, which chooses between a full
 * modification and a bare signal. Registration describes private fields to the file schema by
 * offset. Copying assigns fields directly and gives the copy a shader of its own.
 */
#include "AddIns/CommonModel/Core/Geometry.h"

#include <cstdint>
#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"

namespace epCommonModel {

// The schema needs offsets of private fields; being a friend of both classes, this struct can take
// them without exposing the fields.
struct GeometryAccess {
    static int64_t pierceOffset() { return CM_MEMBER_OFFSET(Geometry, m_pierce); }
    static int64_t coincidentOffset() { return CM_MEMBER_OFFSET(Geometry, m_coincident); }
    static int64_t excludedOffset() { return CM_MEMBER_OFFSET(Geometry, m_boundingBoxExcluded); }
    static int64_t pointOffset() { return CM_MEMBER_OFFSET(Point3d, m_point); }
};

// ---- Geometry ---------------------------------------------------------------------------

Geometry::Geometry()
{
    // A derived constructor runs after this one and names its own state type, as Point3d does to
    // have its point saved too.
    defineTxnStateCreator(&GeometryTxnState::create);
}

Geometry::Geometry(epKernel::IPFContext& context) : ModelEntity(context)
{
    defineTxnStateCreator(&GeometryTxnState::create);
}

Geometry::~Geometry()
{
    // Cuts the connection to the shader's signal. The shader is counted and may outlive this
    // object, and would otherwise call into a destroyed geometry.
    setShader(nullptr);
}

bool Geometry::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Geometry, false>(addIn, CMType::Geometry))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<Geometry>(1, 1, true);
    // The quoted names belong to the file format and the offsets to the class, so a field can be
    // renamed in C++ as long as its string stays.
    r1->addExplicitMemDesc("m_pierce", "Bool", GeometryAccess::pierceOffset(), -1, kCMStoredFlags);
    r1->addExplicitMemDesc("m_coincident", "Bool", GeometryAccess::coincidentOffset(), -1, kCMStoredFlags);
    r1->addExplicitMemDesc("m_boundingBoxExcluded", "Bool", GeometryAccess::excludedOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(Geometry, ModelEntity::type())

kr::Reference<epKernel::Entity> Geometry::clone(epKernel::CloneContext&)
{
    return kr::Reference<epKernel::Entity>();
}

void Geometry::setPierce(bool on)
{
    if (!cmSetRecorded(*this, m_pierce, on))
        return;
    // Reported because the pierce flag counts as appearance; the two setters below record their
    // change and report nothing themselves.
    modified(eAppearance);
}

void Geometry::setCoincidentWithActivePlane(bool on)
{
    cmSetRecorded(*this, m_coincident, on);
}

void Geometry::setBoundingBoxExcluded(bool on)
{
    cmSetRecorded(*this, m_boundingBoxExcluded, on);
}

void Geometry::setShader(Shader* shader)
{
    if (shader == m_shader.get())
        return;
    // The old connection is cut while m_shader still holds the old shader, since the signal is
    // reached through it. Assigning m_shader first could release that shader and would leave the
    // connection behind.
    if (m_shaderConnection) {
        m_shader->changed.disconnect(m_shaderConnection);
        m_shaderConnection = nullptr;
    }
    m_shader = kr::Reference<Shader>(shader);
    if (shader)
        m_shaderConnection = shader->changed.connect(this, &Geometry::onShaderChanged);
}

void Geometry::onShaderChanged(bool full)
{
    if (full) {
        modified(eAppearance);
        return;
    }
    // The record goes straight to this entity's signal without passing through modified, so
    // listeners hear of the change but no modification is made.
    epKernel::EntityModification record(this, eAppearance);
    getSignal().emit(record);
}

void Geometry::deepCopy(epKernel::CloneContext& context)
{
    ModelEntity::deepCopy(context);
    auto* source = dynamic_cast<Geometry*>(context.getSource());
    if (!source)
        return;
    m_pierce = source->m_pierce;
    m_coincident = source->m_coincident;
    // The copy gets a new shader with the same settings, so recolouring one geometry later leaves
    // the other alone. A source without a shader leaves this object's current one in place.
    if (const Shader* from = source->m_shader.get()) {
        kr::Reference<Shader> copy(new Shader());
        krUtil::Color color;
        from->getColor(color);
        copy->setColor(color);
        copy->setState(from->getState());
        copy->setColorScheme(from->getColorScheme());
        copy->setUseDefaultStateColorScheme(from->isUseDefaultStateColorScheme());
        copy->syncColorWithState(from->syncColorWithState());
        // Clears what the setters above marked. The shader is connected only afterwards, so
        // setting it up does not reach onShaderChanged.
        copy->resetDirty();
        setShader(copy.get());
    }
    m_boundingBoxExcluded = source->m_boundingBoxExcluded;
}

// ---- Point3d ----------------------------------------------------------------------------

class Point3d::Point3dTxnState : public CMTxnState<Point3d::Point3dTxnState, Point3d, Geometry::GeometryTxnState> {
public:
    void take(const Point3d& p) { m_point = p.m_point; }
    void swapWith(Point3d& p)
    {
        // Only a point that really differs leads to txnModify, and the call comes after the swap
        // so that listeners already read the restored value.
        const bool changed = p.m_point != m_point;
        std::swap(p.m_point, m_point);
        if (changed)
            p.txnModify();
    }

private:
    krLinear::Point m_point;
};

Point3d::Point3d()
{
    defineTxnStateCreator(&Point3dTxnState::create);
    // The temporary reference lives to the end of the statement, by which time setShader has taken
    // its own count; the shader therefore survives.
    setShader(kr::Reference<Shader>(new Shader()).get());
}

Point3d::Point3d(const krLinear::Point& p) : m_point(p)
{
    defineTxnStateCreator(&Point3dTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

Point3d::Point3d(epKernel::IPFContext& context) : Geometry(context)
{
    defineTxnStateCreator(&Point3dTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

Point3d::~Point3d() = default;

bool Point3d::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Point3d, true>(addIn, CMType::Point3d))
        return false;
    // Two schema ranges share the file name m_pt. In the first it is an obsolete member delivered
    // through setPoint; in the second it is stored directly at the offset of m_point.
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<Point3d>(1, 1, false);
    cmAddObsoleteMember<krLinear::Point, Point3d>(*r1, addIn, "m_pt", "LPoint", &Point3d::setPoint);
    cmSchema<Point3d>(2, 4, true)->addExplicitMemDesc("m_pt", "LPoint", GeometryAccess::pointOffset(), -1,
                                                     kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(Point3d, Geometry::type())

kr::Reference<Point3d> Point3d::create(epKernel::Group* group, int flags)
{
    return cmCreate<Point3d>(group, flags);
}

kr::Reference<Point3d> Point3d::create(const krLinear::Point& p, epKernel::Group* group, int flags)
{
    return cmCreate<Point3d>(group, flags, p);
}

CM_DEFINE_CREATE_ENTITY(Point3d)

Point3d* Point3d::getAsPoint3d(epKernel::Entity* entity)
{
    return dynamic_cast<Point3d*>(entity);
}

CM_DEFINE_CLONE(Point3d)

void Point3d::dotLabel(krString::CString& label) const
{
    // The address is cut to unsigned because %x expects that type, so on a 64-bit build the label
    // shows only its low half.
    label.format("{Point3d\\n(0x%x) | {(%4.7f, %4.7f, %4.7f)}}",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), m_point[0], m_point[1], m_point[2]);
}

void Point3d::setPoint(const krLinear::Point& p)
{
    // On false neither the modification nor the point signal goes out. Otherwise the modification
    // comes first, so point listeners run after it.
    if (!cmSetRecorded(*this, m_point, p))
        return;
    modified(eValue);
    m_pointSignal.emit();
}

void Point3d::mirror(const krLinear::Plane& plane)
{
    // Moves the point by twice its signed distance to the plane, which holds for a normal of
    // length one. For the point (0, 0, 5) and a plane through (0, 0, 2) with normal (0, 0, 1), d
    // is -3 and the result is (0, 0, -1).
    const double d = krLinear::dot(plane.point - m_point, plane.normal);
    setPoint(m_point + 2.0 * d * plane.normal);
}

void Point3d::transform(const krLinear::AffineMatrix& m)
{
    // The point is a row vector on the left of the matrix, so in a product of matrices the
    // leftmost applies first.
    setPoint(m_point * m);
}

// Reached from the state's swap when the point changed; the base part runs first, and the value
// change is reported only if modification is allowed at that moment.
void Point3d::txnModify()
{
    Geometry::txnModify();
    if (canDoModification(true))
        modified(eValue);
}

void Point3d::deepCopy(epKernel::CloneContext& context)
{
    Geometry::deepCopy(context);
    if (auto* source = dynamic_cast<Point3d*>(context.getSource()))
        m_point = source->m_point;
}

// ---- Curve ------------------------------------------------------------------------------

Curve::Curve()
{
    // CurveTxnState is another name for GeometryTxnState, as a curve adds no recorded fields at
    // this level.
    defineTxnStateCreator(&CurveTxnState::create);
}

Curve::Curve(epKernel::IPFContext& context) : Geometry(context)
{
    defineTxnStateCreator(&CurveTxnState::create);
}

Curve::~Curve() = default;

bool Curve::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Curve, false>(addIn, CMType::Curve))
        return false;
    // The returned helper is dropped because Curve has no stored members of its own to describe.
    cmSchema<Curve>(1, 1, true);
    return true;
}

CM_DEFINE_TYPE(Curve, Geometry::type())

kr::Reference<epKernel::Entity> Curve::clone(epKernel::CloneContext&)
{
    return kr::Reference<epKernel::Entity>();
}

}  // namespace epCommonModel
