/*
 * Applies moves, turns and scalings about a pivot to a list of registered geometries and
 * accumulates the totals. The absolute setters work out the step from the stored total and pass it
 * to translate(), rotate() or scale(), which update the totals, build one matrix and run it over
 * the list. Changes to the transform are recorded with transact(1) and announced through
 * transformChanged. Undo and redo swap the totals and the geometry list with a saved state.
 */
#include "AddIns/Illustration/Tools/TransformContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epIllustration {

namespace {

constexpr double kXfDegreesPerRadian = 57.29577951308232;

bool transformReplaying() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

krLinear::AffineMatrix xfMove(double x, double y)
{
    krLinear::AffineMatrix m(1.0);
    m.translate(x, y, 0.0);
    return m;
}

krLinear::AffineMatrix xfTurn(double radians)
{
    krLinear::AffineMatrix m(1.0);
    m.rotateZ(radians);
    return m;
}

krLinear::AffineMatrix xfScale(double x, double y)
{
    krLinear::AffineMatrix m(1.0);
    m.scale(x, y, 1.0);
    return m;
}

// A factor that keeps the accumulated one at least minScaleValue in size.
double xfClampedFactor(double accumulated, double factor)
{
    // The accumulated scale must not be zero, which holds because it starts at 1 and passes
    // through here on each change. With 0.01 accumulated, a factor of 0.05 would give 0.0005, so
    // 0.001 / 0.01 = 0.1 is returned instead. A negative factor stays negative, so mirroring
    // survives the limit.
    const double least = TransformContext::minScaleValue();
    if (std::fabs(accumulated * factor) < least)
        return (factor < 0.0 ? -least : least) / std::fabs(accumulated);
    return factor;
}

}  // namespace

double normalizeDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return std::nan("");
    // fmod leaves a value strictly between -360 and 360, so one correction is enough: 540 becomes
    // 180 and then -180, and -190 becomes 170.
    double r = std::fmod(degrees, 360.0);
    if (r < -180.0)
        r += 360.0;
    else if (r >= 180.0)
        r -= 360.0;
    return r;
}

kr::Reference<epKernel::ITxnState> TransformContext::TransformContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new TransformContextTxnState());
}

bool TransformContext::TransformContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    auto* c = static_cast<TransformContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_pivot = c->m_pivot;
    m_translation = c->m_translation;
    m_scale = c->m_scale;
    m_restAngle = c->m_restAngle;
    m_rotation = c->m_rotation;
    m_globalMode = c->m_globalMode;
    // Copies the list of pointers, not the geometries, so undo here restores which ones are
    // registered and not their shape.
    m_geometries = c->m_geometries;
    return true;
}

bool TransformContext::TransformContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!object)
        return false;
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<TransformContext*>(static_cast<epKernel::TransactedObject*>(object));
    // The swapped-out values stay in this state, ready for a restore in the opposite direction.
    std::swap(c->m_pivot, m_pivot);
    std::swap(c->m_translation, m_translation);
    std::swap(c->m_scale, m_scale);
    std::swap(c->m_restAngle, m_restAngle);
    std::swap(c->m_rotation, m_rotation);
    std::swap(c->m_globalMode, m_globalMode);
    std::swap(c->m_geometries, m_geometries);
    c->changed();
    return true;
}

TransformContext::TransformContext() : OperationContext(nullptr)
{
    defineTxnStateCreator(&TransformContextTxnState::create);
}

TransformContext::~TransformContext() = default;

kr::Reference<TransformContext> TransformContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<TransformContext> made(new TransformContext());
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

krString::DynamicIString TransformContext::getOperationName() const
{
    return krString::intern_dynamic(u"Transform Operation");
}

void TransformContext::txnDestroy()
{
    // The pointers are dropped without deleting anything, as this list does not own the
    // geometries.
    m_geometries.clear();
    OperationContext::txnDestroy();
}

void TransformContext::initialize(epDC::DCGroup*)
{
    // The registered geometries are kept, and no change signal is sent.
    transact(1);
    m_pivot = krLinear::Point2(0.0, 0.0);
    m_translation = krLinear::Vector2(0.0, 0.0);
    m_scale = krLinear::Vector2(1.0, 1.0);
    m_restAngle = 0.0;
    m_rotation = 0.0;
    m_scaleManipType = eScaleRatio;
    m_showRuler = true;
    m_globalMode = false;
    m_documentInstance = nullptr;
    m_shapeModified = false;
}

void TransformContext::registerGeometry(epCommonModel::Geometry* geometry)
{
    // During undo or redo the saved state brings the list back itself, so a registration then
    // would add an entry on top of it.
    if (!geometry || transformReplaying())
        return;
    transact(1);
    m_geometries.push_back(geometry);
}

void TransformContext::removeGeometry(epCommonModel::Geometry* geometry)
{
    if (transformReplaying())
        return;
    auto at = std::find(m_geometries.begin(), m_geometries.end(), geometry);
    if (at == m_geometries.end())
        return;
    // Reached only when the geometry was found, so an unknown one leaves no record in the
    // transaction.
    transact(1);
    m_geometries.erase(at);
}

int TransformContext::getAllGeometries(kr::vector<epCommonModel::Geometry*>& out) const
{
    out = m_geometries;
    return out.size();
}

void TransformContext::applyMatrix(const krLinear::AffineMatrix& m)
{
    for (epCommonModel::Geometry* g : m_geometries)
        g->transform(m);
}

void TransformContext::setPivot(const krLinear::Point2& p)
{
    if (p == m_pivot)
        return;
    transact(1);
    m_pivot = p;
    changed();
}

void TransformContext::movePivot(const krLinear::Vector2& v)
{
    krLinear::Point2 p = m_pivot;
    p += v;
    setPivot(p);
}

void TransformContext::setTranslation(const krLinear::Vector2& t)
{
    translate(krLinear::Vector2(t[0] - m_translation[0], t[1] - m_translation[1]));
}

void TransformContext::translate(const krLinear::Vector2& v)
{
    if (v[0] == 0.0 && v[1] == 0.0)
        return;
    transact(1);
    m_translation += v;
    // Moves the pivot along with the geometries and emits a first change before they move; the
    // last line emits again once they have.
    movePivot(v);
    applyMatrix(xfMove(v[0], v[1]));
    changed();
}

double TransformContext::getRotation()
{
    // rotate() lets the total run past the range, and it is wrapped here on reading. The stored
    // form changes but the angle it stands for does not, so there is no transaction or signal.
    m_rotation = normalizeDegrees(m_rotation);
    return m_rotation;
}

double TransformContext::getRotationFromFrame() const
{
    return normalizeDegrees(m_rotation + m_restAngle * kXfDegreesPerRadian);
}

void TransformContext::setRotation(double degrees)
{
    // With a total of 370, getRotation() first stores 10, so a target of 20 gives a step of 10 and
    // not -350.
    if (std::isfinite(degrees))
        rotate(degrees - getRotation());
}

void TransformContext::rotate(double degrees)
{
    // A non-finite angle would leave every later normalisation undefined.
    if (degrees == 0.0 || !std::isfinite(degrees))
        return;
    transact(1);
    m_shapeModified = true;
    m_rotation += degrees;
    // The factors act from left to right: pivot to the origin, turn, then back.
    applyMatrix(xfMove(-m_pivot[0], -m_pivot[1]) * xfTurn(krLinear::toRadians(degrees)) * xfMove(m_pivot[0], m_pivot[1]));
    changed();
}

void TransformContext::setRestAngle(double radians)
{
    if (!std::isfinite(radians))
        return;
    transact(1);
    m_restAngle = radians;
    // Changes only the stored angles, with radians converted to degrees for the total; no geometry
    // is turned.
    m_rotation += radians * kXfDegreesPerRadian;
    changed();
}

void TransformContext::rotateOnGlobalMode()
{
    transact(1);
    m_globalMode = false;
    // The total falls back to the rest angle, so a rest angle of pi/2 radians reads as 90 degrees.
    // The geometries stay as they are.
    m_rotation = m_restAngle * kXfDegreesPerRadian;
    changed();
}

void TransformContext::setScale(const krLinear::Vector2& s)
{
    // Divides to get the step: at a scale of 2, a target of 3 gives a factor of 1.5. The lower
    // limit in scale() keeps the divisor away from zero.
    scale(krLinear::Vector2(s[0] / m_scale[0], s[1] / m_scale[1]));
}

// A factor of 1 leaves the other axis at its present scale.
void TransformContext::setScaleH(double h) { scale(krLinear::Vector2(h / m_scale[0], 1.0)); }

void TransformContext::setScaleV(double v) { scale(krLinear::Vector2(1.0, v / m_scale[1])); }

void TransformContext::scale(const krLinear::Vector2& factors)
{
    const double fh = xfClampedFactor(m_scale[0], factors[0]);
    const double fv = xfClampedFactor(m_scale[1], factors[1]);
    // Tested after the limit, so shrinking something already at the least scale ends here: 0.001
    // times 0.5 is too small, and the factor becomes 1.
    if (fh == 1.0 && fv == 1.0)
        return;
    m_shapeModified = true;
    transact(1);
    m_scale = krLinear::Vector2(m_scale[0] * fh, m_scale[1] * fv);
    // Outside global mode the scaling follows the turned axes: the geometry is turned back
    // upright, scaled, and turned again. In global mode the angle counts as 0 and both turns drop
    // out.
    const double r = m_globalMode ? 0.0 : krLinear::toRadians(getRotation());
    krLinear::AffineMatrix m = xfMove(-m_pivot[0], -m_pivot[1]);
    if (r != 0.0)
        m = m * xfTurn(-r);
    m = m * xfScale(fh, fv);
    if (r != 0.0)
        m = m * xfTurn(r);
    applyMatrix(m * xfMove(m_pivot[0], m_pivot[1]));
    changed();
}

void TransformContext::setGlobalMode(bool on)
{
    if (on == m_globalMode)
        return;
    // Sends no signal and moves nothing; the mode takes effect at the next scale().
    transact(1);
    m_globalMode = on;
}

}  // namespace epIllustration
