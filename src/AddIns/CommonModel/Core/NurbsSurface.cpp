#include "AddIns/CommonModel/Core/NurbsSurface.h"

#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"

namespace epCommonModel {

struct NurbsSurfaceAccess {
    static int64_t surfaceOffset() { return CM_MEMBER_OFFSET(NurbsSurface, m_surface); }
};

class NurbsSurface::NurbsSurfaceTxnState
    : public CMTxnState<NurbsSurface::NurbsSurfaceTxnState, NurbsSurface, BoundedSurface::BoundedSurfaceTxnState> {
public:
    void take(const NurbsSurface& s)
    {
        m_surface = s.m_surface;
        m_set = s.m_set;
        m_replacements = s.m_replacements;
    }
    void swapWith(NurbsSurface& s)
    {
        const bool replaced = s.m_replacements != m_replacements;
        std::swap(m_set, s.m_set);
        std::swap(m_replacements, s.m_replacements);
        krNUX::nuxCompactSurface live(s.m_surface);
        s.m_surface = m_surface;
        m_surface = live;
        if (replaced) {
            s.m_shapeRestored = true;
            s.txnModify();
        }
    }

private:
    krNUX::nuxCompactSurface m_surface;
    bool m_set = false;
    uint64_t m_replacements = 0;
};

NurbsSurface::NurbsSurface()
{
    defineTxnStateCreator(&NurbsSurfaceTxnState::create);
}

NurbsSurface::NurbsSurface(const krNUX::nuxCompactSurface& surface) : m_surface(surface), m_set(true)
{
    defineTxnStateCreator(&NurbsSurfaceTxnState::create);
    kr::Reference<Shader> red(new Shader());
    red->setColor(krUtil::Color(1.0f, 0.0f, 0.0f, 1.0f));
    setShader(red.get());
}

NurbsSurface::NurbsSurface(epKernel::IPFContext& context) : BoundedSurface(context)
{
    defineTxnStateCreator(&NurbsSurfaceTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

NurbsSurface::~NurbsSurface() = default;

bool NurbsSurface::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<NurbsSurface, true>(addIn, CMType::NurbsSurface))
        return false;
    kr::Reference<epKernel::MemberDescHelper> older = cmSchema<NurbsSurface>(1, 2, false);
    cmAddObsoleteMember<krNUX::nuxCompactSurface, NurbsSurface>(*older, addIn, "m_surface", "NUXCompactSurface",
                                                               &NurbsSurface::replaceSurface);
    cmSchema<NurbsSurface>(2, 4, true)
        ->addExplicitMemDesc("m_surface", "NUXCompactSurface", NurbsSurfaceAccess::surfaceOffset(), -1,
                             kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(NurbsSurface, BoundedSurface::type())
CM_DEFINE_CREATE_ENTITY(NurbsSurface)
CM_DEFINE_CLONE(NurbsSurface)

kr::Reference<NurbsSurface> NurbsSurface::create(epKernel::Group* group, int flags)
{
    return cmCreate<NurbsSurface>(group, flags);
}

kr::Reference<NurbsSurface> NurbsSurface::create(const krNUX::nuxCompactSurface& surface, epKernel::Group* group,
                                                 int flags)
{
    return cmCreate<NurbsSurface>(group, flags, surface);
}

bool NurbsSurface::isSurfaceSet() const
{
    // A surface read straight into the member came without the flag.
    return m_set || m_surface.getNumUCVs() > 0;
}

void NurbsSurface::replaceSurface(const krNUX::nuxCompactSurface& surface)
{
    transact(1);
    m_surface = surface;
    ++m_replacements;
    modified(eShape);
    m_set = true;
}

void NurbsSurface::getUDomain(ParametricDomain& domain) const
{
    double lo = 0.0, hi = 0.0;
    m_surface.getUDomain(lo, hi);
    domain.set(lo, hi, m_surface.formU > 0);
}

void NurbsSurface::getVDomain(ParametricDomain& domain) const
{
    double lo = 0.0, hi = 0.0;
    m_surface.getVDomain(lo, hi);
    domain.set(lo, hi, m_surface.formV > 0);
}

void NurbsSurface::evalPoint(double u, double v, krLinear::Point& p) const
{
    if (m_surface.getNumUCVs() <= 0 || m_surface.dim <= 0) {
        p = krLinear::Point(0, 0, 0);
        return;
    }
    std::vector<double> S(static_cast<size_t>(m_surface.dim < 3 ? 3 : m_surface.dim), 0.0);
    m_surface.eval(u, v, S.data());
    p = krLinear::Point(S[0], S[1], S[2]);
}

void NurbsSurface::mirror(const krLinear::Plane& plane)
{
    krLinear::AffineMatrix m(1.0);
    m.mirror(plane);
    transform(m);
}

void NurbsSurface::transform(const krLinear::AffineMatrix& m)
{
    transact(1);
    if (!isSurfaceSet())
        return;
    krNUX::nuxCompactSurface moved(m_surface);
    krNUX::transform(moved, m);
    replaceSurface(moved);
}

void NurbsSurface::txnModify()
{
    BoundedSurface::txnModify();
    // Undo of other members comes here too; only a restored surface is a
    // new shape.
    if (m_shapeRestored && canDoModification(true)) {
        m_shapeRestored = false;
        modified(eShape);
    }
}

void NurbsSurface::deepCopy(epKernel::CloneContext& context)
{
    BoundedSurface::deepCopy(context);
    if (auto* source = dynamic_cast<NurbsSurface*>(context.getSource())) {
        m_surface = source->m_surface;
        m_set = source->m_set;
    }
}

}  // namespace epCommonModel
