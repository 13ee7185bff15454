/*
 * Keeps a design block's eleven parameters and derives from them the block's settings, the clipped
 * outlines of its work planes and the marks where things meet the active plane. evaluate hands the
 * parameters to the block entity, rebuilds the cached edge vectors, range and six side planes, and
 * then clips each work plane against that cache, so createBlockGeometry has to run before
 * computeClippedPlanes. Work plane i, clipped plane i and validity flag i belong together purely
 * by index, which is why they are added in step. Active index, enabled flag and ambient size live
 * in data entities attached as inputs, with defaults while none exists. Pierce points and curves
 * are rebuilt by createPierces, which evaluate does not call.
 */
#include "AddIns/CommonModel/Model/DesignBlockOperator.h"

#include <cmath>
#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/StoredChecks.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/DesignCapture/Graph/DCData.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epCommonModel {

namespace {

// The position in this table is the index into m_p, and registerType uses the same index for the
// setter and the check. Reordering one without the others would store a value under another
// parameter's name.
const char* const kParamNames[DesignBlockOperator::eNumParams] = {
    "m_width",        "m_height",        "m_depth",          "m_xAlpha",       "m_yAlpha",     "m_zAlpha",
    "m_widthAnchor",  "m_heightAnchor",  "m_depthAnchor",    "m_opacityFader", "m_gridSpacing"};

epDC::Role role(const krString::ConstantCString& name, int index)
{
    return epDC::Role(name, index, true);
}

}  // namespace

// The setters are plain function pointers with no room for an index, so the index is fixed as a
// template argument and each parameter gets its own instance of read.
struct DesignBlockOperatorAccess {
    static int64_t paramsOffset() { return CM_MEMBER_OFFSET(DesignBlockOperator, m_p); }
    // The older revision's members hand each value to the operator without
    // an undo record.
    template <int Which>
    static void read(DesignBlockOperator& op, const double& v)
    {
        op._io_set(Which, v);
    }
};

// Undo state for the parameter array. Swapping instead of copying leaves the replaced values in
// the state, so the same object can serve the opposite step afterwards.
class DesignBlockOperator::DesignBlockOperatorTxnState
    : public CMTxnState<DesignBlockOperator::DesignBlockOperatorTxnState, DesignBlockOperator,
                        GeometricOperator::GeometricOperatorTxnState> {
public:
    void take(const DesignBlockOperator& op)
    {
        for (int i = 0; i < eNumParams; ++i)
            m_p[i] = op.m_p[i];
    }
    void swapWith(DesignBlockOperator& op)
    {
        bool changed = false;
        for (int i = 0; i < eNumParams; ++i) {
            // Compared before the swap of the same element. A NaN differs from itself, so an
            // operator holding one counts as changed even when both sides match.
            changed = changed || op.m_p[i] != m_p[i];
            std::swap(op.m_p[i], m_p[i]);
        }
        // Runs after the loop so that whatever txnModify triggers sees all parameters restored,
        // not a mix of old and new. A swap between equal arrays triggers nothing here.
        if (changed)
            op.txnModify();
    }

private:
    double m_p[eNumParams] = {};
};

DesignBlockOperator::DesignBlockOperator()
{
    defineTxnStateCreator(&DesignBlockOperatorTxnState::create);
}

DesignBlockOperator::DesignBlockOperator(epKernel::IPFContext& context) : GeometricOperator(context)
{
    defineTxnStateCreator(&DesignBlockOperatorTxnState::create);
    // The indicator flag is not among the members registerType describes, so a file supplies no
    // value for it and a read operator starts with it off.
    m_originIndicator = false;
}

DesignBlockOperator::~DesignBlockOperator() = default;

namespace {

// Accepts NaN and infinities too. Used for alphas, anchors and the opacity fader, so code that
// reads those must not assume they are finite.
bool anyNumber(double)
{
    return true;
}

// The grid count is the spacing rounded up; past the block's own cap it is damage.
bool gridInRange(double v)
{
    return std::isfinite(v) && v <= DesignBlock::kMaxGrids;
}

// One table of rules for both directions: registerType gives these checks to the member
// descriptions and setParam applies them to new values. Changing a rule here therefore changes
// what can be set and what can be read together.
bool (*paramCheck(int which))(double)
{
    switch (which) {
    case DesignBlockOperator::eWidth:
    case DesignBlockOperator::eHeight:
    case DesignBlockOperator::eDepth: return &cmNonNegativeFinite;
    case DesignBlockOperator::eGridSpacing: return &gridInRange;
    default: return &anyNumber;
    }
}

}  // namespace

bool DesignBlockOperator::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<DesignBlockOperator, true>(addIn, CMType::DesignBlockOperator))
        return false;
    // Two revisions are described with the same names and checks. The older one passes each value
    // through a setter, while the current one is described by offset alone.
    kr::Reference<epKernel::MemberDescHelper> older = cmSchema<DesignBlockOperator>(1, 1, false);
    using Setter = void (*)(DesignBlockOperator&, const double&);
    // Entry i must carry template argument i, because the loop below pairs it with name, offset
    // and check i.
    const Setter setters[eNumParams] = {
        &DesignBlockOperatorAccess::read<0>, &DesignBlockOperatorAccess::read<1>, &DesignBlockOperatorAccess::read<2>,
        &DesignBlockOperatorAccess::read<3>, &DesignBlockOperatorAccess::read<4>, &DesignBlockOperatorAccess::read<5>,
        &DesignBlockOperatorAccess::read<6>, &DesignBlockOperatorAccess::read<7>, &DesignBlockOperatorAccess::read<8>,
        &DesignBlockOperatorAccess::read<9>, &DesignBlockOperatorAccess::read<10>};
    for (int i = 0; i < eNumParams; ++i) {
        // The parameters lie side by side in m_p, so each offset is the array's own plus whole
        // doubles: with 8-byte doubles, index 3 lies 24 bytes after the start.
        const int64_t offset = DesignBlockOperatorAccess::paramsOffset() + static_cast<int64_t>(i * sizeof(double));
        older->addMember(new CMCheckedObsoleteDesc<double, DesignBlockOperator>(
            kParamNames[i], "Double", addIn, setters[i], offset, paramCheck(i), kCMStoredFlags));
    }
    kr::Reference<epKernel::MemberDescHelper> current = cmSchema<DesignBlockOperator>(2, 4, true);
    for (int i = 0; i < eNumParams; ++i) {
        const int64_t offset = DesignBlockOperatorAccess::paramsOffset() + static_cast<int64_t>(i * sizeof(double));
        current->addMember(new CMCheckedMemberDesc<double>(kParamNames[i], "Double", offset, paramCheck(i),
                                                           kCMStoredFlags));
    }
    return true;
}

CM_DEFINE_TYPE(DesignBlockOperator, GeometricOperator::type())
CM_DEFINE_CREATE_ENTITY(DesignBlockOperator)
CM_DEFINE_CLONE(DesignBlockOperator)

kr::Reference<DesignBlockOperator> DesignBlockOperator::create(epKernel::Group* group, int flags)
{
    return cmCreate<DesignBlockOperator>(group, flags);
}

DesignBlockOperator* DesignBlockOperator::getAsDesignBlockOperator(epKernel::Entity* entity)
{
    return dynamic_cast<DesignBlockOperator*>(entity);
}

// Finds the operator that a block, clipped plane or other output came from by walking the entity's
// direct predecessors in the graph and taking the first one of this type. Gives null for a null
// entity, one that is not in a DCGroup, or one without such a predecessor.
DesignBlockOperator* DesignBlockOperator::getAsPartOfDesignBlock(epKernel::Entity* entity)
{
    auto* group = entity ? dynamic_cast<epDC::DCGroup*>(entity->getMembership()) : nullptr;
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(entity, begin, end);
    // Edges hold keys, not pointers, so the group has to resolve each one before its type can be
    // tested.
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        if (auto* op = dynamic_cast<DesignBlockOperator*>(group->getEntity(epKernel::EntityKey(e->second))))
            return op;
    return nullptr;
}

// The index goes straight into m_p, so it must lie between 0 and eNumParams - 1. A refused value
// leaves the old one in place without an undo record or a rebuild: an infinite grid spacing, for
// example, fails gridInRange and nothing happens.
void DesignBlockOperator::setParam(int which, double v)
{
    // What a read would refuse is never stored, so every save reopens.
    if (!paramCheck(which)(v) || !cmSetRecorded(*this, m_p[which], v))
        return;
    modified(eShape);
}

// For the older revision's setters only assigns: no check, no undo record and no change notice.
// Ordinary edits belong in setParam.
void DesignBlockOperator::_io_set(int which, double v)
{
    m_p[which] = v;
}

int DesignBlockOperator::getNumGrids() const
{
    const double s = m_p[eGridSpacing];
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // zero along with zero and negative spacings.
    if (!(s > 0.0))
        return 0;
    // Caps the value before the conversion below, since converting a double that does not fit an
    // int is undefined. Positive infinity ends up here and gives the cap.
    if (!std::isfinite(s) || s > DesignBlock::kMaxGrids)
        return DesignBlock::kMaxGrids;
    return static_cast<int>(s);
}

krLinear::Point DesignBlockOperator::getAnchor() const
{
    return krLinear::Point(m_p[eWidthAnchor], m_p[eHeightAnchor], m_p[eDepthAnchor]);
}

void DesignBlockOperator::getFrame(krLinear::Point& origin, krLinear::Normal& x, krLinear::Normal& y,
                                   krLinear::Normal& z) const
{
    // World origin and unit axes are filled in first and stay as the result when no axis is
    // attached, so callers need no null check.
    origin = krLinear::Point(0, 0, 0);
    x = krLinear::Normal(1, 0, 0);
    y = krLinear::Normal(0, 1, 0);
    z = krLinear::Normal(0, 0, 1);
    if (Axis3d* axis = getAxis())
        axis->getFrame(origin, x, y, z);
}

void DesignBlockOperator::getScaledFrame(krLinear::Point& origin, krLinear::Vector& X, krLinear::Vector& Y,
                                         krLinear::Vector& Z) const
{
    krLinear::Normal x, y, z;
    getFrame(origin, x, y, z);
    // A NaN or infinite size counts as zero, which keeps the vectors finite. Otherwise the size
    // becomes the length: width 4 along (1, 0, 0) gives X = (4, 0, 0).
    auto size = [](double v) { return std::isfinite(v) ? v : 0.0; };
    X = size(m_p[eWidth]) * x;
    Y = size(m_p[eHeight]) * y;
    Z = size(m_p[eDepth]) * z;
}

// Computed from the current parameters on each call, whereas m_blockRange keeps the box from the
// last createBlockGeometry. The two can differ between a parameter change and the next evaluation.
BoundingBox DesignBlockOperator::getBoundingBox() const
{
    krLinear::Point o;
    krLinear::Vector X, Y, Z;
    getScaledFrame(o, X, Y, Z);
    const double alpha[3] = {m_p[eXAlpha], m_p[eYAlpha], m_p[eZAlpha]};
    return designBlockBox(X, Y, Z, alpha, getAnchor());
}

Axis3d* DesignBlockOperator::getAxis() const
{
    return dynamic_cast<Axis3d*>(getInputEntity(role(names::RoleAxis, 0)));
}

DesignBlock* DesignBlockOperator::getBlock() const
{
    return DesignBlock::getAsDesignBlock(getOutputEntity(role(names::RoleDesignBlock, 0)));
}

epKernel::EntityOccurrence<DesignBlock> DesignBlockOperator::getBlockOcc(
    const epKernel::EntityOccurrence<DesignBlockOperator>& occ) const
{
    return epKernel::EntityOccurrence<DesignBlock>(occ.getOccurrence(), getBlock());
}

int DesignBlockOperator::getNumWorkPlanes() const
{
    return getNumInputs(names::RoleWorkPlane);
}

WorkPlane* DesignBlockOperator::getWorkPlane(int i) const
{
    return dynamic_cast<WorkPlane*>(getInputEntity(role(names::RoleWorkPlane, i)));
}

int DesignBlockOperator::getNumClippedPlanes() const
{
    return getNumOutputs(names::RoleClippedPlane);
}

Plane* DesignBlockOperator::getClippedPlane(int i) const
{
    return dynamic_cast<Plane*>(getOutputEntity(role(names::RoleClippedPlane, i)));
}

// The index found is also that of the matching work plane and validity flag. Returns -1 for null
// or for a plane this operator did not put out.
int DesignBlockOperator::findClippedPlane(const Plane* plane) const
{
    if (!plane)
        return -1;
    for (int i = 0; i < getNumClippedPlanes(); ++i)
        if (getClippedPlane(i) == plane)
            return i;
    return -1;
}

// A missing flag counts as not valid, so a plane without one stays hidden.
bool DesignBlockOperator::isClippedPlaneValid(int i) const
{
    auto* data = epDC::DCBoolData::getAsDCBoolData(getInputEntity(role(names::RoleClippedPlaneValid, i)));
    return data && data->getVal();
}

// Adds one entry to each of the three parallel lists: the work plane here, the clipped plane and
// its flag in createParamClippedPlane. The count taken before the push is the new index, so with
// two planes present the result is 2.
int DesignBlockOperator::addWorkPlane(const krLinear::Point& point, const krLinear::Normal& normal)
{
    const int index = getNumWorkPlanes();
    epDC::DCFrameOverride frame(this);
    kr::Reference<WorkPlane> plane = WorkPlane::create(point, normal, getMembership(), 6);
    pushBackInput(names::RoleWorkPlane, plane.get());
    createParamClippedPlane();
    modified(eShape);
    return index;
}

Plane* DesignBlockOperator::createParamClippedPlane()
{
    epDC::DCFrameOverride frame(this);
    kr::Reference<ParamClippedPlane> plane = ParamClippedPlane::create(getMembership(), 6);
    plane->setSelectable(false);
    plane->setBoundingBoxExcluded(true);
    pushBackOutput(names::RoleClippedPlane, plane.get());
    kr::Reference<epDC::DCBoolData> valid = epDC::DCBoolData::create(getDCGroup(), 6);
    // Starts as not valid because nothing has been clipped yet. computeClippedPlanes sets the
    // flag, and with it the visibility, at the next evaluation.
    valid->setVal(false);
    pushBackInput(names::RoleClippedPlaneValid, valid.get());
    return plane.get();
}

void DesignBlockOperator::setClippedPlaneValid(int index, bool valid)
{
    transact(1);
    auto* data = epDC::DCBoolData::getAsDCBoolData(getInputEntity(role(names::RoleClippedPlaneValid, index)));
    // An operator may lack the flag for this index, so it is made on first use. The raw pointer is
    // used after the local reference has gone, which relies on setInput to keep the new object.
    if (!data) {
        kr::Reference<epDC::DCBoolData> made = epDC::DCBoolData::create(getDCGroup(), 6);
        setInput(role(names::RoleClippedPlaneValid, index), made.get());
        data = made.get();
    }
    // Writing only a real difference avoids needless changes, as this runs for each plane in every
    // evaluation. Visibility is refreshed either way, since it also depends on the active index
    // and the enabled flag.
    if (data->getVal() != valid)
        data->setVal(valid);
    updateClippedPlaneVisibility(index);
}

void DesignBlockOperator::updateClippedPlaneVisibility(int index)
{
    Plane* plane = getClippedPlane(index);
    if (!plane)
        return;
    // At most one clipped plane meets all three conditions. With plane 1 active and enabled, plane
    // 0 stays hidden even if it is valid.
    const bool shown = isActivePlaneEnabled() && isClippedPlaneValid(index) && index == getActivePlaneIndex();
    if (plane->isVisible() != shown)
        plane->setVisible(shown);
}

// Without stored data the first plane counts as active.
int DesignBlockOperator::getActivePlaneIndex() const
{
    auto* data = epDC::DCIntData::getAsDCIntData(getInputEntity(role(names::RoleActivePlaneIndex, 0)));
    return data ? data->getVal() : 0;
}

void DesignBlockOperator::setActivePlaneIndex(int index)
{
    const int old = getActivePlaneIndex();
    // The comparison includes the default, so setting 0 on an operator that has no stored index
    // returns here and creates no data entity.
    if (index == old)
        return;
    transact(1);
    auto* data = epDC::DCIntData::getAsDCIntData(getInputEntity(role(names::RoleActivePlaneIndex, 0)));
    if (!data) {
        kr::Reference<epDC::DCIntData> made = epDC::DCIntData::create(getDCGroup(), 6);
        setInput(role(names::RoleActivePlaneIndex, 0), made.get());
        data = made.get();
    }
    data->setVal(index);
    // Both planes need a refresh, which is why the old index was read before the write. Going from
    // 0 to 2 hides plane 0 and shows plane 2 if it is valid and the active plane is enabled.
    updateClippedPlaneVisibility(old);
    updateClippedPlaneVisibility(index);
    modified(eShape);
}

// Counts as enabled until a value has been stored.
bool DesignBlockOperator::isActivePlaneEnabled() const
{
    auto* data = epDC::DCBoolData::getAsDCBoolData(getInputEntity(role(names::RoleActivePlaneEnabled, 0)));
    return data ? data->getVal() : true;
}

void DesignBlockOperator::setActivePlaneEnabled(bool on)
{
    auto* data = epDC::DCBoolData::getAsDCBoolData(getInputEntity(role(names::RoleActivePlaneEnabled, 0)));
    if (!data) {
        kr::Reference<epDC::DCBoolData> made = epDC::DCBoolData::create(getDCGroup(), 6);
        epKernel::OccurrenceRoot* root = epKernel::Application::instance().getActiveOccurrenceRoot();
        // The data entity can be created while no transaction is open, for instance without an
        // active occurrence root. The flags are set before setInput attaches it.
        if (!root || !epKernel::TxnHelper::getActiveTxn(root)) {
            // No undo step holds it: it goes with its last reference.
            made->setTransactable(false);
            made->setShouldDelete(true);
        }
        setInput(role(names::RoleActivePlaneEnabled, 0), made.get());
        data = made.get();
    }
    data->setVal(on);
    // Only the active plane can be visible, so refreshing that one is enough. With no clipped
    // planes there is nothing to refresh.
    if (getNumClippedPlanes() > 0)
        updateClippedPlaneVisibility(getActivePlaneIndex());
    modified(eShape);
}

double DesignBlockOperator::getAmbientSize()
{
    auto* data = epDC::DCDoubleData::getAsDCDoubleData(getInputEntity(role(names::RoleAmbientSize, 0)));
    return data ? data->getVal() : 0.0;
}

// Makes no modified call of its own. computeClippedPlanes reads the value for the clip box
// whenever it next runs.
void DesignBlockOperator::setAmbientSize(double size)
{
    auto* data = epDC::DCDoubleData::getAsDCDoubleData(getInputEntity(role(names::RoleAmbientSize, 0)));
    if (!data) {
        kr::Reference<epDC::DCDoubleData> made = epDC::DCDoubleData::create(getDCGroup(), 6);
        made->setVal(0.0);
        setInput(role(names::RoleAmbientSize, 0), made.get());
        data = made.get();
    }
    data->setVal(size);
}

void DesignBlockOperator::enableOriginIndicator(bool on)
{
    if (on == m_originIndicator)
        return;
    m_originIndicator = on;
    modified(eShape);
}

// Refreshes the cache that clipPlaneToBlock reads: scaled edge vectors, range and side planes.
void DesignBlockOperator::createBlockGeometry()
{
    krLinear::Point o;
    getScaledFrame(o, m_X, m_Y, m_Z);
    m_blockRange = getBoundingBox().getRange();
    const krLinear::Point a = m_blockRange.min();
    // Every evaluation rebuilds the list, so without this each pass would add six more planes.
    m_blockPlanes.clear();
    // Three planes pass through the far ends of the edges and three through the minimum corner,
    // all with normals pointing outwards. With the default frame, sizes 4, 2 and 3 and a minimum
    // corner at (0, 0, 0), they are z = 3, x = 4, y = 2, then x = 0, y = 0 and z = 0.
    m_blockPlanes.push_back(krLinear::Plane(a + m_Z, krLinear::Normal(m_Z)));
    m_blockPlanes.push_back(krLinear::Plane(a + m_X, krLinear::Normal(m_X)));
    m_blockPlanes.push_back(krLinear::Plane(a + m_Y, krLinear::Normal(m_Y)));
    m_blockPlanes.push_back(krLinear::Plane(a, krLinear::Normal(-1.0 * m_X)));
    m_blockPlanes.push_back(krLinear::Plane(a, krLinear::Normal(-1.0 * m_Y)));
    m_blockPlanes.push_back(krLinear::Plane(a, krLinear::Normal(-1.0 * m_Z)));
}

// Gives the plane a parametrisation that follows the block's edges and fills corners with the
// outline of its cut through the block. Relies on the cache from createBlockGeometry. The caller
// takes empty corners to mean that the plane misses the block.
krLinear::ParamPlane DesignBlockOperator::clipPlaneToBlock(const krLinear::Plane& plane,
                                                           kr::vector<krLinear::Point>& corners) const
{
    kr::vector<krLinear::Normal> kept;
    // An edge at right angles to the plane projects to almost nothing and is dropped. For z = 1 in
    // an axis-aligned block, Z goes and X and Y remain as the two directions. The tolerance is
    // compared with the squared length.
    for (const krLinear::Vector& v : {m_X, m_Z, m_Y}) {
        const krLinear::Vector p = krLinear::project(v, plane);
        if (p.length2() >= krLinear::epsilonTol)
            kept.push_back(krLinear::Normal(p));
    }
    // These directions stand when fewer than two edges survive the projection, as happens when two
    // of the block's sizes are zero.
    krLinear::Vector u(1, 0, 0), w(0, 1, 0);
    if (kept.size() >= 2) {
        u = krLinear::Vector(kept[0][0], kept[0][1], kept[0][2]);
        w = krLinear::Vector(kept[1][0], kept[1][1], kept[1][2]);
        // Two different edges can project onto the same line. In a plane with normal along (1, 0,
        // -1), both X and Z project along (1, 0, 1), so the third direction has to replace the
        // second for the pair to span the plane.
        if (krLinear::cross(u, w).length2() < krLinear::epsilonTol && kept.size() >= 3)
            w = krLinear::Vector(kept[2][0], kept[2][1], kept[2][2]);
    }
    const krLinear::Point origin = krLinear::project(krLinear::Point(0, 0, 0), plane);
    krLinear::ParamPlane pp(origin, u, w, false);
    pp.u = pp.u * (1.0 / pp.u.length());
    pp.v = pp.v * (1.0 / pp.v.length());
    // Past a right angle the built normal faces away from the requested one. Reversing u along
    // with the normal, but not v, keeps the three consistent: u = (1, 0, 0) and v = (0, 1, 0) give
    // normal (0, 0, 1), and with u = (-1, 0, 0) they give (0, 0, -1).
    if (krLinear::angle(plane.normal, pp.normal) > 1.5707963267948966) {
        pp.u = -1.0 * pp.u;
        pp.normal = krLinear::Normal(-1.0 * krLinear::Vector(pp.normal[0], pp.normal[1], pp.normal[2]));
    }
    clipPlaneToBox(plane, m_blockRange, m_blockPlanes, corners);
    return pp;
}

// Updates each clipped plane from the work plane of the same index. A pair with either half
// missing is skipped and keeps its state and flag.
void DesignBlockOperator::computeClippedPlanes()
{
    const BoundingBox box = getBoundingBox();
    const double d = box.diagonal();
    for (int i = 0; i < getNumWorkPlanes(); ++i) {
        WorkPlane* work = getWorkPlane(i);
        Plane* clipped = getClippedPlane(i);
        if (!work || !clipped)
            continue;
        const krLinear::Plane P = work->getOffsetPlane();
        kr::vector<krLinear::Point> corners;
        // A volume-clipped plane is the kind that can become invalid. When the work plane misses
        // the block it is only flagged, and so hidden, while its last plane and vertices stay.
        if (auto* volume = VolumeClippedPlane::getAsVolumeClippedPlane(clipped)) {
            const krLinear::ParamPlane pp = clipPlaneToBlock(P, corners);
            const bool valid = !corners.empty();
            setClippedPlaneValid(i, valid);
            if (valid) {
                volume->setPlane(pp);
                volume->setClipVertices(corners);
            }
            continue;
        }
        // The other kinds count as valid even where the work plane misses the block, since they
        // are bounded by domains and a clip box, not by corners.
        setClippedPlaneValid(i, true);
        krLinear::ParamPlane pp = clipPlaneToBlock(P, corners);
        // Replaces the projected world origin with the work plane's own point, so that the
        // parameter domain below is centred there.
        pp.origin = P.point;
        // A direction attached to the work plane overrides the one derived from the block. Each is
        // replaced separately, and the normal stays as clipPlaneToBlock left it.
        if (auto* ud = dynamic_cast<Direction3d*>(work->getUDirection()))
            pp.u = ud->evalVector();
        if (auto* vd = dynamic_cast<Direction3d*>(work->getVDirection()))
            pp.v = vd->evalVector();
        clipped->setPlane(pp);
        if (auto* param = dynamic_cast<ParamClippedPlane*>(clipped)) {
            // Centred on the origin and as long as the box diagonal: a diagonal of 10 gives -5 to
            // 5 both ways.
            param->setUDomain(ParametricDomain(-d / 2, d / 2, false));
            param->setVDomain(ParametricDomain(-d / 2, d / 2, false));
            const double s = getAmbientSize();
            // The ambient size sets the limits except for the lower y, which is the block's own
            // minimum. Size 20 with a block starting at y = 0 gives x and z from -10 to 10 and y
            // from 0 to 10.
            param->setClipBox(BoundingBox(krLinear::Point(-s / 2, box.getRange().min()[1], -s / 2),
                                          krLinear::Point(s / 2, s / 2, s / 2)));
        }
    }
}

void DesignBlockOperator::createOriginIndicator()
{
    const BoundingBox box = getBoundingBox();
    const double d = box.diagonal();
    // Limits the crosshair to a cube around the world origin with a third of the box diagonal as
    // its edge. A diagonal of 12 gives lines from -2 to 2, shortened wherever the box ends sooner.
    const krLinear::Range3d cube(krLinear::Point(-d / 6, -d / 6, -d / 6), krLinear::Point(d / 6, d / 6, d / 6));
    const krLinear::Range3d cut = krLinear::intersect(box.getRange(), cube, krLinear::epsilonTol);
    const krLinear::Vector axes[3] = {krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0), krLinear::Vector(0, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        const krLinear::ParamLine line(krLinear::Point(0, 0, 0), axes[i]);
        const krLinear::Range1d r = krLinear::intersect(line, cut);
        // A minimum above the maximum is an empty interval: this axis does not pass through the
        // cut, so no line is drawn for it.
        if (r.min() > r.max())
            continue;
        // Curves are kept by axis index and reused, so repeated evaluations reshape the same three
        // instead of adding more.
        auto* curve = NurbsCurve::getAsNurbsCurve(getOutputEntity(role(names::RoleOriginCrosshair, i)));
        if (!curve) {
            kr::Reference<NurbsCurve> made = NurbsCurve::create(getDCGroup(), 6);
            made->setWork(true);
            made->setPierce(true);
            made->setDrawnSymmetric(false);
            setOutput(role(names::RoleOriginCrosshair, i), made.get());
            curve = made.get();
        }
        setCurveToLine(curve, line.eval(r.min()), line.eval(r.max()));
    }
}

// Flags the curves that lie in the active plane, and the active clipped plane if a work plane lies
// there too. While the plane is disabled the loop still runs, because that is what clears flags
// set earlier.
void DesignBlockOperator::checkCoincidences()
{
    const int active = getActivePlaneIndex();
    WorkPlane* activePlane = getWorkPlane(active);
    epKernel::Group* group = getMembership();
    if (!activePlane || !group)
        return;
    const krLinear::Plane A = activePlane->getOffsetPlane();
    const bool enabled = isActivePlaneEnabled();
    kr::vector<epKernel::Entity*> members;
    group->getAllEntities(members);
    bool anyPlane = false;
    for (epKernel::Entity* e : members) {
        if (auto* curve = NurbsCurve::getAsNurbsCurve(e)) {
            curve->setCoincidentWithActivePlane(enabled && distanceFromPlane(*curve, A) < 0.01);
        } else if (auto* work = dynamic_cast<WorkPlane*>(e)) {
            const krLinear::Plane base = work->getBasePlane();
            // Two tests are needed: the active plane's point must lie within 0.01 of the base
            // plane, and the normals must agree. The first alone would also accept planes that
            // merely cross at that point.
            if (enabled && std::fabs(base.eval(A.point)) < 0.01 &&
                krLinear::equivalent(base.normal, A.normal, krLinear::epsilonTol))
                anyPlane = true;
        }
    }
    if (Plane* clipped = getClippedPlane(active))
        clipped->setCoincidentWithActivePlane(anyPlane);
}

// Replaces the marks where visible curves and work planes meet the active plane. Old marks go
// first, even if the plane turns out to be disabled, so none are left over. It also keeps old
// pierce curves from being cut as if they were model curves.
void DesignBlockOperator::createPierces()
{
    epKernel::Group* group = getMembership();
    const int old = getNumOutputs(names::RolePierce);
    for (int i = 0; i < old; ++i) {
        // Index 0 is taken each time, which relies on the remaining outputs moving down after a
        // removal. The reference keeps the entity alive between losing its role and leaving the
        // group.
        kr::Reference<epKernel::Entity> pierce = getOutputEntity(role(names::RolePierce, 0));
        removeOutput(role(names::RolePierce, 0));
        if (pierce && group)
            group->removeEntity(pierce.get());
    }
    WorkPlane* activePlane = getWorkPlane(getActivePlaneIndex());
    if (!activePlane || !group || !isActivePlaneEnabled())
        return;
    const krLinear::Plane A = activePlane->getOffsetPlane();
    epDC::DCFrameOverride frame(this);
    kr::vector<epKernel::Entity*> members;
    // The loop works on a copy of the member list, so the points and curves it adds to the group
    // neither disturb it nor get pierced themselves.
    group->getAllEntities(members);
    for (epKernel::Entity* e : members) {
        if (auto* curve = NurbsCurve::getAsNurbsCurve(e)) {
            if (!curve->isVisible())
                continue;
            for (const krLinear::Point& p : planeCurveIntersections(A, curve))
                createPiercePoint(p);
        } else if (auto* work = dynamic_cast<WorkPlane*>(e)) {
            createWorkPlanePierces(work, A);
        }
    }
}

void DesignBlockOperator::createPiercePoint(const krLinear::Point& p)
{
    kr::Reference<Point3d> point = Point3d::create(p, getMembership(), 6);
    point->setUniqueName(krString::IString(u"Pierce Point"));
    point->setTransient(true);
    point->setPierce(true);
    point->setWork(true);
    point->setDrawnSymmetric(false);
    pushBackOutput(names::RolePierce, point.get());
}

// Draws the line where a work plane's base plane crosses the active one, cut to the block's box.
// Parallel planes have no such line and are left out. The group must exist, which createPierces
// has checked.
void DesignBlockOperator::createWorkPlanePierces(WorkPlane* plane, const krLinear::Plane& active)
{
    bool ok = false;
    const krLinear::Line l = krLinear::intersect(plane->getBasePlane(), active, ok);
    if (!ok)
        return;
    const krLinear::ParamLine line(l.origin, krLinear::Vector(l.direction));
    const krLinear::Range1d r = krLinear::intersect(line, getBoundingBox().getRange());
    if (r.min() > r.max())
        return;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(getMembership(), 6);
    setCurveToLine(curve.get(), line.eval(r.min()), line.eval(r.max()));
    if (!curve->isValid()) {
        // The curve joined the group when it was created, so it must be taken out again here. It
        // has no output role yet, and the next createPierces would not find it.
        getMembership()->removeEntity(curve.get());
        return;
    }
    curve->setUniqueName(krString::IString(u"Pierce Curve"));
    curve->setTransient(true);
    curve->setPierce(true);
    curve->setWork(true);
    curve->setDrawnSymmetric(false);
    pushBackOutput(names::RolePierce, curve.get());
}

// Runs without a block entity too: the planes, crosshair and flags depend on the parameters alone,
// and only the hand-over and the final notice are skipped.
bool DesignBlockOperator::evaluate(epKernel::EvaluationContext*)
{
    DesignBlock* block = getBlock();
    krLinear::Point o;
    krLinear::Normal x, y, z;
    getFrame(o, x, y, z);
    if (block) {
        block->setFrame(x, y, z);
        block->setSize(m_p[eWidth], m_p[eHeight], m_p[eDepth]);
        block->setAlpha(m_p[eXAlpha], m_p[eYAlpha], m_p[eZAlpha]);
        block->setAnchor(m_p[eWidthAnchor], m_p[eHeightAnchor], m_p[eDepthAnchor]);
        block->setOpacityFader(m_p[eOpacityFader]);
        block->setGridSpacing(m_p[eGridSpacing]);
    }
    createBlockGeometry();
    computeClippedPlanes();
    if (m_originIndicator)
        createOriginIndicator();
    checkCoincidences();
    if (block)
        block->modified();
    return true;
}

void DesignBlockOperator::txnModify()
{
    // swapWith calls this after restoring parameters. Marking the shape modified makes the derived
    // geometry follow the restored values, but only if modification is allowed at that moment.
    GeometricOperator::txnModify();
    if (canDoModification(true))
        modified(eShape);
}

void DesignBlockOperator::deepCopy(epKernel::CloneContext& context)
{
    // The base part is copied first. If the source is not of this type, the copy ends there and
    // the parameters keep their initial values.
    GeometricOperator::deepCopy(context);
    auto* source = dynamic_cast<DesignBlockOperator*>(context.getSource());
    if (!source)
        return;
    for (int i = 0; i < eNumParams; ++i)
        m_p[i] = source->m_p[i];
    // The cached geometry is copied along with the parameters, so the clone has matching planes
    // and vectors before its own first evaluation.
    m_blockPlanes = source->m_blockPlanes;
    m_blockRange = source->m_blockRange;
    m_X = source->m_X;
    m_Y = source->m_Y;
    m_Z = source->m_Z;
    m_originIndicator = source->m_originIndicator;
}

}  // namespace epCommonModel
