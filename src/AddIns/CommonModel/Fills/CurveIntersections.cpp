#include "AddIns/CommonModel/Fills/CurveIntersections.h"

#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "Base/Linear/Tolerance.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/intersect/nux_xself.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

namespace {

// Parameter tolerance: entry and exit offsets, neighbouring crossings.
const double kParamTol = 0.01;
// Uses this close to a disk's point share it.
const double kExactDisk = 1e-6;
// Two self-crossing parameters closer than this are one place.
const double kSelfTol = 0.0001;

// A curve whose spline is not set yet has no domain, no points and no
// crossings.
const NurbsCurve* usable(const CurveOcc& curve)
{
    const NurbsCurve* c = curve.getEntity();
    return c && c->isValid() ? c : nullptr;
}

bool domainOf(const CurveOcc& curve, double& lo, double& hi)
{
    const NurbsCurve* c = usable(curve);
    if (!c)
        return false;
    c->getSpline().getDomain(lo, hi);
    return true;
}

krLinear::Point pointOn(const CurveOcc& curve, double t)
{
    krLinear::Point p(0, 0, 0);
    if (const NurbsCurve* c = usable(curve))
        c->evalPoint(t, p);
    return p;
}

bool unitTangent(const CurveOcc& curve, double t, krLinear::Vector& out)
{
    const NurbsCurve* c = usable(curve);
    krLinear::Point p;
    if (!c || !c->evalTangent(t, p, out))
        return false;
    const double len = out.length();
    if (len > 0)
        out = out * (1.0 / len);
    return true;
}

unsigned long long idOf(const CurveOcc& curve)
{
    return curve.getEntity() ? static_cast<unsigned long long>(curve.getEntity()->getId()) : 0ull;
}

// A kernel curve over a copy of the curve's spline, owned by the holder.
kr::Reference<krNUX::NUXShared> kernelCurve(const NurbsCurve& curve, int* savedForm = nullptr)
{
    NUX_SPLINE* bs = curve.getSpline().toNUX();
    if (!bs)
        return kr::Reference<krNUX::NUXShared>();
    if (savedForm) {
        *savedForm = nux_get_form_bs(bs);
        if (*savedForm > 0)
            nux_set_form_bs_value(bs, 0);
    }
    NUX_CURVE* crv = nux_crv_bs(bs);
    if (crv && savedForm && *savedForm > 0)
        nux_set_form_crv_value(crv, 0);
    return kr::Reference<krNUX::NUXShared>(new krNUX::NUXShared(crv));
}

}  // namespace

bool sameCurve(const CurveOcc& a, const CurveOcc& b)
{
    return a.getEntity() == b.getEntity() && a.getOccurrence() == b.getOccurrence();
}

// ---- crossing ------------------------------------------------------------------

CrvCrvIntersection::CrvCrvIntersection(const CurveOcc& curve0, double param0, const CurveOcc& curve1, double param1)
    : m_curve0(curve0), m_curve1(curve1), m_param0(param0), m_param1(param1)
{
}

CrvCrvIntersection::~CrvCrvIntersection() = default;

const CurveOcc& CrvCrvIntersection::getCurve0(double& param) const
{
    param = m_param0;
    return m_curve0;
}

const CurveOcc& CrvCrvIntersection::getCurve1(double& param) const
{
    param = m_param1;
    return m_curve1;
}

krLinear::Point CrvCrvIntersection::getPoint0() const
{
    return pointOn(m_curve0, m_param0);
}

krLinear::Point CrvCrvIntersection::getPoint1() const
{
    return pointOn(m_curve1, m_param1);
}

const CurveOcc& CrvCrvIntersection::getOtherCurve(const CurveOcc& curve) const
{
    return sameCurve(curve, m_curve0) ? m_curve1 : m_curve0;
}

double CrvCrvIntersection::getParamOn(const CurveOcc& curve) const
{
    return sameCurve(curve, m_curve0) ? m_param0 : m_param1;
}

double CrvCrvIntersection::getOtherParamOn(const CurveOcc& curve) const
{
    return sameCurve(curve, m_curve0) ? m_param1 : m_param0;
}

// ---- use -----------------------------------------------------------------------

CurveIntersectionUse::CurveIntersectionUse(CurveIntersection* disk, const CurveOcc& curve, double param)
    : m_disk(disk), m_curve(curve), m_param(param)
{
}

CurveIntersectionUse::~CurveIntersectionUse() = default;

const krLinear::Point& CurveIntersectionUse::getNominalPoint() const
{
    return m_disk->getPoint();
}

double CurveIntersectionUse::getEntryParam() const
{
    double lo = 0, hi = 0;
    const double t = m_param - kParamTol;
    return domainOf(m_curve, lo, hi) && t < lo ? lo : t;
}

double CurveIntersectionUse::getExitParam() const
{
    double lo = 0, hi = 0;
    const double t = m_param + kParamTol;
    return domainOf(m_curve, lo, hi) && t > hi ? hi : t;
}

krLinear::Point CurveIntersectionUse::getEntryPoint() const
{
    return pointOn(m_curve, getEntryParam());
}

krLinear::Point CurveIntersectionUse::getExitPoint() const
{
    return pointOn(m_curve, getExitParam());
}

bool CurveIntersectionUse::covers(const CurveOcc& curve, double param) const
{
    return sameCurve(curve, m_curve) && getEntryParam() <= param && param <= getExitParam();
}

bool CurveIntersectionUse::getCrossingUse(CurveIntersectionUse*& result) const
{
    result = nullptr;
    const kr::vector<kr::Reference<CurveIntersectionUse>>& uses = m_disk->getUses();
    if (uses.size() == 1) {
        result = uses[0].get();
        return true;
    }
    krLinear::Vector t(0, 0, 0);
    unitTangent(m_curve, m_param, t);
    CurveIntersectionUse* fallback = nullptr;
    bool skipped = false;
    for (const kr::Reference<CurveIntersectionUse>& u : uses) {
        if (!skipped && u.get() == this) {
            skipped = true;
            continue;
        }
        krLinear::Vector d(0, 0, 0);
        unitTangent(u->m_curve, u->m_param, d);
        const krLinear::Vector n = std::fabs(d[1]) < std::fabs(d[0]) ? krLinear::Vector(d[1], -d[0], 0)
                                                                     : krLinear::Vector(-d[1], d[0], 0);
        if (std::fabs(n[0] * t[0] + n[1] * t[1] + n[2] * t[2]) >= 0.000001) {
            result = u.get();
            return true;
        }
        fallback = u.get();
    }
    result = fallback;
    return result != nullptr;
}

// ---- disk ----------------------------------------------------------------------

CurveIntersection::CurveIntersection(CurveIntersectionManager* manager, const krLinear::Point& point)
    : m_point(point), m_manager(manager), m_serial(manager ? manager->nextDiskSerial() : 0)
{
}

CurveIntersection::~CurveIntersection() = default;

void CurveIntersection::findOrAddUse(kr::Reference<CurveIntersectionUse>& result, const CurveOcc& curve,
                                     double param)
{
    for (const kr::Reference<CurveIntersectionUse>& use : m_uses) {
        if (use->covers(curve, param)) {
            result = use;
            return;
        }
    }
    result = kr::Reference<CurveIntersectionUse>(new CurveIntersectionUse(this, curve, param));
    m_uses.push_back(result);
    m_exact = -1;
    if (CurveIntersections* record = m_manager->findIntersections(curve))
        record->addCurveIntersectionUse(result);
}

void CurveIntersection::removeUse(const kr::Reference<CurveIntersectionUse>& use)
{
    // The manager may hold the last reference to this disk.
    const kr::Reference<CurveIntersection> self(this);
    const kr::Reference<CurveIntersectionUse> held(use);
    if (CurveIntersections* record = m_manager->findIntersections(held->getCurveOcc()))
        record->removeCurveIntersectionUse(held.get());
    for (int i = 0; i < m_uses.size(); ++i) {
        if (m_uses[i].get() == held.get()) {
            m_uses.erase(m_uses.begin() + i);
            break;
        }
    }
    m_exact = -1;
    if (m_uses.size() >= 2)
        return;
    if (m_uses.size() == 1) {
        if (CurveIntersections* record = m_manager->findIntersections(m_uses[0]->getCurveOcc()))
            record->removeCurveIntersectionUse(m_uses[0].get());
    }
    m_uses.clear();
    m_manager->removeIntersectionDisk(this);
}

bool CurveIntersection::isExact() const
{
    if (m_exact < 0) {
        m_exact = 1;
        for (const kr::Reference<CurveIntersectionUse>& use : m_uses)
            if ((pointOn(use->getCurveOcc(), use->getParam()) - m_point).length() > kExactDisk)
                m_exact = 0;
    }
    return m_exact == 1;
}

void CurveIntersection::dump() const
{
    std::printf(" CurveIntersection \n");
    std::printf(" Nominal point: %4.2f %4.2f %4.2f\n", m_point[0], m_point[1], m_point[2]);
    std::printf(" Has %d Uses:\n", static_cast<int>(m_uses.size()));
    for (const kr::Reference<CurveIntersectionUse>& use : m_uses) {
        const krLinear::Point entry = use->getEntryPoint();
        const krLinear::Point exit = use->getExitPoint();
        std::printf("  Curve ID %llu at param %4.4f [%4.4f, %4.4f]\n", idOf(use->getCurveOcc()), use->getParam(),
                    m_point[0], m_point[1]);
        std::printf("    Entry %4.4f [%4.4f, %4.4f]\n", use->getEntryParam(), entry[0], entry[1]);
        std::printf("    Exit %4.4f [%4.4f, %4.4f]\n", use->getExitParam(), exit[0], exit[1]);
    }
    std::printf("\n");
}

// ---- per-curve record ----------------------------------------------------------

CurveIntersections::CurveIntersections(CurveIntersectionManager* manager, const CurveOcc& curve)
    : m_manager(manager), m_curve(curve)
{
    m_box.setUnbounded();
    if (NurbsCurve* c = curve.getEntity()) {
        c->getSplineModSignal()->connect(this, &CurveIntersections::curveShapeModified);
        const epSupport::ReferenceCount* base = c;
        base->destructionSignal.connect(this, &CurveIntersections::curveDeleted);
    }
}

CurveIntersections::~CurveIntersections()
{
    clear(false);
}

int CurveIntersections::findIntersection(const CrvCrvIntersection* crossing) const
{
    for (int i = 0; i < m_intersections.size(); ++i)
        if (m_intersections[i].get() == crossing)
            return i;
    return -1;
}

const CurveOcc& CurveIntersections::getIntersectingCurve(int index) const
{
    return m_intersections[index]->getOtherCurve(m_curve);
}

double CurveIntersections::getBaseParam(int index) const
{
    return m_intersections[index]->getParamOn(m_curve);
}

double CurveIntersections::getOtherParam(int index) const
{
    return m_intersections[index]->getOtherParamOn(m_curve);
}

const krLinear::Range3d& CurveIntersections::getBoundingBox()
{
    if (m_box.isUnbounded()) {
        if (const NurbsCurve* c = usable(m_curve)) {
            double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
            c->getSpline().getBoundingBox(lo, hi);
            m_box.set(lo, hi);
        }
    }
    return m_box;
}

bool CurveIntersections::hasExistingCurveIntersections(const CurveOcc& curve) const
{
    for (const kr::Reference<CrvCrvIntersection>& crossing : m_intersections)
        if (sameCurve(crossing->getOtherCurve(m_curve), curve))
            return true;
    return false;
}

void CurveIntersections::addIntersection(const kr::Reference<CrvCrvIntersection>& crossing)
{
    const double t = crossing->getParamOn(m_curve);
    int at = 0;
    while (at < m_intersections.size() && !(m_intersections[at]->getParamOn(m_curve) > t))
        ++at;
    m_intersections.insert(m_intersections.begin() + at, crossing);
    m_manager->curveModified(m_curve);
}

void CurveIntersections::removeIntersection(const CrvCrvIntersection* crossing)
{
    const int at = findIntersection(crossing);
    if (at < 0)
        return;
    m_intersections.erase(m_intersections.begin() + at);
    m_manager->curveModified(m_curve);
}

void CurveIntersections::addCurveIntersectionUse(const kr::Reference<CurveIntersectionUse>& use)
{
    int at = 0;
    while (at < m_uses.size() && !(m_uses[at]->getParam() > use->getParam()))
        ++at;
    m_uses.insert(m_uses.begin() + at, use);
}

void CurveIntersections::removeCurveIntersectionUse(const CurveIntersectionUse* use)
{
    for (int i = 0; i < m_uses.size(); ++i) {
        if (m_uses[i].get() == use) {
            m_uses.erase(m_uses.begin() + i);
            return;
        }
    }
}

void CurveIntersections::clear(bool markPartners)
{
    const kr::vector<kr::Reference<CrvCrvIntersection>> crossings = m_intersections;
    for (const kr::Reference<CrvCrvIntersection>& crossing : crossings) {
        const CurveOcc& other = crossing->getOtherCurve(m_curve);
        if (sameCurve(other, m_curve))
            continue;
        if (CurveIntersections* partner = m_manager->findIntersections(other)) {
            partner->removeIntersection(crossing.get());
            if (markPartners)
                partner->setDirtyIntersections();
        }
    }
    const bool had = !m_intersections.empty();
    m_intersections.clear();
    if (had)
        m_manager->curveModified(m_curve);
}

void CurveIntersections::curveShapeModified()
{
    const kr::Reference<CurveIntersections> self(this);
    m_box.setUnbounded();
    clear(true);
    m_manager->clearCurveIntersections(m_curve);
    setDirtyCurve();
}

void CurveIntersections::curveDeleted(const epSupport::ReferenceCount*)
{
    // The manager's map may hold the last reference to this record, and the
    // occurrence handed on is a member of it.
    const kr::Reference<CurveIntersections> self(this);
    clear(false);
    m_manager->clearCurveIntersections(m_curve);
    m_manager->curveDeleted(m_curve);
}

void CurveIntersections::intersect(CurveIntersections& other)
{
    const NurbsCurve* a = usable(m_curve);
    const NurbsCurve* b = usable(other.m_curve);
    if (!a || !b)
        return;
    const krLinear::Range3d boxA = getBoundingBox();
    const krLinear::Range3d boxB = other.getBoundingBox();
    // Boxes as far apart as the largest gap closed at a crossing.
    if (!boxA.intersects(boxB, CurveIntersectionManager::m_diskTol))
        return;
    const krLinear::Range3d& space = m_manager->getSpaceBoundingBox();
    if (!space.intersects(boxA, krLinear::epsilonTol) && !space.intersects(boxB, krLinear::epsilonTol))
        return;
    const kr::Reference<krNUX::NUXShared> curveA = kernelCurve(*a);
    const kr::Reference<krNUX::NUXShared> curveB = kernelCurve(*b);
    if (!curveA || !curveB || !curveA->get() || !curveB->get())
        return;
    NUX_XCC_HEADER* h = nux_bld_ccxh_eps(curveA->get(), curveB->get(), CurveIntersectionManager::m_diskTol, nullptr);
    int status = 0;
    nux_x_crv_crv_eps(h, &status);
    nux_clean_Hcc_eps1(h);
    nux_clean_Hcc_eps2(h, &status);
    double lo = 0, hi = 0;
    domainOf(m_curve, lo, hi);
    double g = lo - 1.0;
    // The partner's occurrence is copied: the signals emitted below may
    // reach code that edits the records.
    const CurveOcc curveOfA = m_curve;
    const CurveOcc curveOfB = other.m_curve;
    const kr::Reference<CurveIntersections> holdOther(&other);
    if (NUX_CCXD_EPS* first = h ? h->ccxd0 : nullptr) {
        NUX_CCXD_EPS* e = first;
        do {
            if (e->dist < CurveIntersectionManager::m_diskTol) {
                if (std::fabs(e->s - g) >= kParamTol) {
                    const kr::Reference<CrvCrvIntersection> crossing(
                        new CrvCrvIntersection(curveOfA, e->s, curveOfB, e->t));
                    addIntersection(crossing);
                    other.addIntersection(crossing);
                }
                m_manager->addCurveIntersection(krLinear::Point(e->A[0], e->A[1], e->A[2]), curveOfA, e->s, curveOfB,
                                                e->t);
                g = e->s;
            }
            e = e->next;
        } while (e && e != first);
    }
    nux_db_ccxh_eps(&h);
}

void CurveIntersections::selfIntersect()
{
    if (!m_dirtyCurve)
        return;
    const NurbsCurve* a = usable(m_curve);
    if (!a)
        return;
    if (!m_manager->getSpaceBoundingBox().intersects(getBoundingBox(), krLinear::epsilonTol))
        return;
    // A closed curve is taken as open, so its seam counts as a crossing.
    int form = 0;
    const kr::Reference<krNUX::NUXShared> curve = kernelCurve(*a, &form);
    if (!curve || !curve->get())
        return;
    NUX_CCXH* h = nux_bld_ccxh(curve->get(), 0, nullptr);
    int status = 0;
    nux_x_crv_self(h, &status);
    if (form > 0)
        nux_set_form_bs_value(static_cast<NUX_CURVE*>(curve->get())->bs0, form);
    double lo = 0, hi = 0;
    domainOf(m_curve, lo, hi);
    double b = lo - 1.0;
    const CurveOcc curveOfA = m_curve;
    if (NUX_CCXD* first = h ? h->ccxd0 : nullptr) {
        NUX_CCXD* e = first;
        do {
            const double t1 = e->s, t2 = e->t;
            if (e != first && std::fabs(t1 - e->prev->t) < kSelfTol) {
                e = e->next;
                continue;
            }
            if (std::fabs(t1 - b) >= kSelfTol && std::fabs(t1 - t2) >= kSelfTol) {
                addIntersection(kr::Reference<CrvCrvIntersection>(new CrvCrvIntersection(curveOfA, t1, curveOfA, t2)));
                addIntersection(kr::Reference<CrvCrvIntersection>(new CrvCrvIntersection(curveOfA, t2, curveOfA, t1)));
                m_manager->addCurveIntersection(pointOn(curveOfA, t1), curveOfA, t1, curveOfA, t2);
            }
            b = t1;
            e = e->next;
        } while (e && e != first);
    }
    if (h)
        h->crvA = h->crvB = nullptr;
    nux_db_ccxh(&h);
}

// ---- manager -------------------------------------------------------------------

const double CurveIntersectionManager::m_diskTol = 0.1;

CurveIntersectionManager::CurveIntersectionManager()
{
    m_space.setUnbounded();
}

CurveIntersectionManager::~CurveIntersectionManager()
{
    m_disks.clear();
    // Records released one by one take their crossings out of partners
    // that can still be found.
    while (!m_curves.empty()) {
        auto last = std::prev(m_curves.end());
        const kr::Reference<CurveIntersections> record = last->second;
        m_keys.erase({record->m_curve.getEntity(), record->m_curve.getOccurrence()});
        m_curves.erase(last);
    }
}

CurveIntersections* CurveIntersectionManager::findIntersections(const CurveOcc& curve) const
{
    auto key = m_keys.find({curve.getEntity(), curve.getOccurrence()});
    if (key == m_keys.end())
        return nullptr;
    auto found = m_curves.find(key->second);
    return found == m_curves.end() ? nullptr : found->second.get();
}

void CurveIntersectionManager::addCurve(const CurveOcc& curve)
{
    if (!curve.getEntity() || findIntersections(curve))
        return;
    const Key key(curve.getEntity()->getId(), ++m_serial);
    m_keys[{curve.getEntity(), curve.getOccurrence()}] = key;
    m_curves[key] = kr::Reference<CurveIntersections>(new CurveIntersections(this, curve));
    for (auto& entry : m_curves)
        entry.second->setDirtyIntersections();
}

bool CurveIntersectionManager::removeCurve(const CurveOcc& curve)
{
    auto key = m_keys.find({curve.getEntity(), curve.getOccurrence()});
    if (key == m_keys.end())
        return false;
    clearCurveIntersections(curve);
    const Key k = key->second;
    m_keys.erase(key);
    auto found = m_curves.find(k);
    if (found == m_curves.end())
        return false;
    // Released outside the map: its destructor looks partners up.
    const kr::Reference<CurveIntersections> record = found->second;
    m_curves.erase(found);
    return true;
}

bool CurveIntersectionManager::containsCurve(const CurveOcc& curve) const
{
    return findIntersections(curve) != nullptr;
}

CurveIntersections* CurveIntersectionManager::getIntersections(const CurveOcc& curve)
{
    CurveIntersections* record = findIntersections(curve);
    if (!record || !record->isDirty())
        return record;
    const kr::Reference<CurveIntersections> held(record);
    kr::vector<kr::Reference<CurveIntersections>> others;
    for (const auto& entry : m_curves)
        others.push_back(entry.second);
    for (const kr::Reference<CurveIntersections>& other : others) {
        if (other->hasExistingCurveIntersections(curve))
            continue;
        if (other.get() == record)
            record->selfIntersect();
        else
            record->intersect(*other);
    }
    record->setClean();
    // Gone when a signal handler removed it meanwhile.
    return findIntersections(curve);
}

void CurveIntersectionManager::clearCurveIntersections(const CurveOcc& curve)
{
    CurveIntersections* record = findIntersections(curve);
    if (!record)
        return;
    const kr::Reference<CurveIntersections> held(record);
    while (!record->m_uses.empty()) {
        const kr::Reference<CurveIntersectionUse> use = record->m_uses[0];
        use->getIntersection()->removeUse(use);
        // A use whose disk no longer lists it must not stall the loop.
        if (!record->m_uses.empty() && record->m_uses[0] == use)
            record->m_uses.erase(record->m_uses.begin());
    }
}

void CurveIntersectionManager::setSize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0)
        m_space.setUnbounded();
    else
        m_space = krLinear::Range3d(krLinear::Point(0, 0, 0), krLinear::Point(width, height, 0));
    allModified();
}

CurveIntersection* CurveIntersectionManager::findIntersectionDisk(const krLinear::Point& point) const
{
    for (const kr::Reference<CurveIntersection>& disk : m_disks)
        if (krLinear::equivalent(disk->getPoint(), point, m_diskTol))
            return disk.get();
    return nullptr;
}

void CurveIntersectionManager::addIntersectionDisk(const kr::Reference<CurveIntersection>& disk)
{
    m_disks.push_back(disk);
}

void CurveIntersectionManager::removeIntersectionDisk(const CurveIntersection* disk)
{
    for (int i = 0; i < m_disks.size(); ++i) {
        if (m_disks[i].get() == disk) {
            m_disks.erase(m_disks.begin() + i);
            return;
        }
    }
}

void CurveIntersectionManager::addCurveIntersection(const krLinear::Point& point, const CurveOcc& curve0,
                                                    double param0, const CurveOcc& curve1, double param1)
{
    kr::Reference<CurveIntersection> disk(findIntersectionDisk(point));
    if (!disk) {
        disk = kr::Reference<CurveIntersection>(new CurveIntersection(this, point));
        addIntersectionDisk(disk);
    }
    kr::Reference<CurveIntersectionUse> use;
    disk->findOrAddUse(use, curve0, param0);
    disk->findOrAddUse(use, curve1, param1);
}

std::vector<CurveOcc> CurveIntersectionManager::getCurves() const
{
    std::vector<CurveOcc> out;
    for (const auto& entry : m_curves)
        out.push_back(entry.second->getBaseCurve());
    return out;
}

void CurveIntersectionManager::allModified()
{
    kr::vector<kr::Reference<CurveIntersections>> records;
    for (const auto& entry : m_curves)
        records.push_back(entry.second);
    for (const kr::Reference<CurveIntersections>& record : records) {
        record->curveShapeModified();
        const CurveOcc curve = record->getBaseCurve();
        curveModifiedSignal.emit(curve);
    }
}

void CurveIntersectionManager::curveModified(const CurveOcc& curve)
{
    curveModifiedSignal.emit(curve);
}

void CurveIntersectionManager::curveDeleted(CurveOcc curve)
{
    if (removeCurve(curve))
        curveDeletedSignal.emit(curve);
}

void CurveIntersectionManager::DebugDump() const
{
    std::printf("\nCurveIntersectionManager::DebugDump\n");
    std::printf("=====================================\n");
    for (const auto& entry : m_curves)
        std::printf("Curve %llu has %d CrvCrv Intersections\n", idOf(entry.second->getBaseCurve()),
                    entry.second->getNumPoints());
    std::printf("IntersectionMgr knows of %d intersection Disks:\n", static_cast<int>(m_disks.size()));
    for (const kr::Reference<CurveIntersection>& disk : m_disks)
        disk->dump();
}

}  // namespace epCommonModel
